"""The shell window's real placement on a 3840x2160 screen at 96 and 144 dots per inch."""
import unittest

import stub_harness as h
from wine_alt_session import AltSession

PAGE = "<html><head><title>Placed</title></head><body>hello</body></html>"




class PlacementScreenTest(unittest.TestCase):
    def test_large_screen_doubles_the_size_and_resolution_grows_the_height(self):
        work = h.Workspace()
        self.addCleanup(work.close)
        exe = work.package(work.ui_folder("ui", {"manifest.xml": h.manifest(), "1.html": PAGE}),
                           "placed.exe")
        with AltSession("placement", "3840x2160x24") as session:
            for dpi in (96, 144):
                with self.subTest(dpi=dpi):
                    session.set_dpi(dpi)
                    run = h.start(exe, env=session.env)
                    info = h.parse_probe(h.probe_shell_window(
                        "placed.exe", after_box=h.ERROR_CAPTION, env=session.env))
                    self.assertEqual(h.wait_dialog(h.ERROR_CAPTION, env=session.env),
                                     h.ERROR_TEXT)
                    self.assertEqual(run.wait(timeout=60), 0)
                    self.assertEqual((info["screen"], info["dpi"]), ((3840, 2160), dpi))
                    # 730 by 525 doubled on a high-resolution screen.
                    self.assertEqual(h.placement_expected(info, 1460, 1050, 0),
                                     (info["left"], info["top"], info["width"], info["height"]))


if __name__ == "__main__":
    unittest.main()
