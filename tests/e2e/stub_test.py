"""The real stub with Wine's own browser control: start-up exit codes, development mode, the
navigation error box and the close that follows it, placement."""
import os
import unittest

import stub_harness as h

MODULE = h.WineControlModule()
setUpModule = MODULE.set_up
tearDownModule = MODULE.tear_down



PAGE = "<html><head><title>Test page</title></head><body>hello</body></html>"


class StubRunTest(unittest.TestCase):
    def setUp(self):
        self.work = h.Workspace()
        self.addCleanup(self.work.close)
        self.before = h.run_folders()

    def new_run_folders(self):
        return h.run_folders() - self.before

    def build(self, files, name="case.exe"):
        return self.work.package(self.work.ui_folder("ui-" + name, files), name)

    def test_failed_navigation_shows_the_error_box_and_the_close_removes_the_temp_folder(self):
        exe = self.build({"manifest.xml": h.manifest(), "1.html": PAGE})
        run = h.start(exe)
        # Wine's own browser control has no HTML engine: every navigation fails.
        self.assertEqual(h.wait_dialog(h.ERROR_CAPTION), h.ERROR_TEXT)
        self.assertEqual(run.wait(timeout=60), 0)
        self.assertEqual(self.new_run_folders(), set())

    def test_exit_codes_of_broken_packages(self):
        cases = [
            ("no manifest", {"1.html": PAGE}, 1),
            ("installer only", {"Setup.exe": b"MZ"}, 3),
        ]
        for label, files, code in cases:
            with self.subTest(label):
                before = h.run_folders()
                exe = self.build(files, label.replace(" ", "_") + ".exe")
                run = h.start(exe)
                self.assertEqual(run.wait(timeout=60), code)
                left = h.run_folders() - before
                # The run's folder stays behind, with what was extracted.
                self.assertEqual(len(left), 1)
                names = sorted(os.listdir(left.pop()))
                self.assertEqual(names, ["1.html"] if code == 1 else [])

    def test_missing_folder_packages_an_empty_archive_that_cannot_start(self):
        run = h.start(self.work.exe, "/zip:" + h.windows_path(self.work.path) + "\\missing")
        self.assertEqual(run.wait(timeout=60), 0)
        with open(os.path.join(self.work.path, "ui.zip"), "rb") as f:
            self.assertEqual(f.read(), b"PK\x05\x06" + bytes(18))
        self.assertTrue(os.path.exists(self.work.exe + ".new"))
        empty = os.path.join(self.work.path, "empty.exe")
        os.replace(self.work.exe + ".new", empty)
        self.assertEqual(h.start(empty).wait(timeout=60), 3)

    def test_missing_start_page_switches_to_the_uidev_folder(self):
        exe = self.build({"manifest.xml": h.manifest(start="missing.html"), "1.html": PAGE})
        uidev = self.work.ui_folder("uidev", {"1.html": PAGE})
        run = h.start(exe)
        text = h.wait_dialog(h.DEVELOPMENT_CAPTION)
        self.assertEqual(text, h.windows_path(uidev) + "\\1.html")
        self.assertEqual(h.wait_dialog(h.ERROR_CAPTION), h.ERROR_TEXT)
        self.assertEqual(run.wait(timeout=60), 0)
        # Nothing is removed in development mode: the uidev folder and the run's folder stay.
        self.assertTrue(os.path.exists(os.path.join(uidev, "1.html")))
        left = self.new_run_folders()
        self.assertEqual(len(left), 1)
        self.assertEqual(sorted(os.listdir(left.pop())), ["1.html", "manifest.xml"])

    def test_window_is_placed_before_the_page_loads(self):
        for border in (0, 1):
            with self.subTest(border=border):
                name = "border%d.exe" % border
                exe = self.build({"manifest.xml": h.manifest(border=border), "1.html": PAGE}, name)
                run = h.start(exe)
                # Wine's control fails the navigation while the window is being created: its
                # error box appears once placement is done, before the window is shown.
                info = h.parse_probe(h.probe_shell_window(name, after_box=h.ERROR_CAPTION))
                self.assertEqual(h.wait_dialog(h.ERROR_CAPTION), h.ERROR_TEXT)
                self.assertEqual(run.wait(timeout=60), 0)
                self.assertEqual(h.placement_expected(info, 730, 525, border),
                                 (info["left"], info["top"], info["width"], info["height"]))
                self.assertEqual(info["style"] & 0x00C00000, 0x00C00000 if border else 0)


if __name__ == "__main__":
    unittest.main()
