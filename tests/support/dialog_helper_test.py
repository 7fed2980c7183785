"""dialog_helper finds another process's message box by its exact caption, prints its text and
presses OK, which ends that process's MessageBoxW with IDOK."""
import os
import subprocess
import tempfile
import unittest

SUPPORT_DIR = os.path.join(os.environ["BUILD_DIR"], "tests", "support")
HELPER = os.path.join(SUPPORT_DIR, "dialog_helper.exe")
FIXTURE = os.path.join(SUPPORT_DIR, "message_box_fixture.exe")

CAPTION = "WARNING: Using development files"
TEXT = "C:\\Program Files\\Farvost\\uidev\\1.html\nВторая строка: ошибка"
# Differs from CAPTION only in case; its box is up at the same time.
DECOY_CAPTION = CAPTION.lower()
DECOY_TEXT = "decoy"

IDOK = 1
GENEROUS_MS = "60000"
SHORT_MS = "300"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def helper(*arguments):
    return subprocess.run(["wine", HELPER, *arguments], capture_output=True, timeout=300)


class DialogHelperTest(unittest.TestCase):
    def show_box(self, caption, text):
        """Starts a process that shows a message box; it ends when the box is dismissed."""
        handle, path = tempfile.mkstemp(suffix=".txt")
        with os.fdopen(handle, "wb") as file:
            file.write(text.encode("utf-8"))
        self.addCleanup(os.remove, path)
        process = subprocess.Popen(["wine", FIXTURE, caption, windows_path(path)])

        def stop():
            if process.poll() is None:
                process.kill()
            process.wait()

        self.addCleanup(stop)
        return process

    def test_reads_and_dismisses_the_box_with_that_exact_caption(self):
        box = self.show_box(CAPTION, TEXT)
        decoy = self.show_box(DECOY_CAPTION, DECOY_TEXT)
        self.assertEqual(helper("none", CAPTION, GENEROUS_MS).returncode, 1)
        self.assertEqual(helper("none", DECOY_CAPTION, GENEROUS_MS).returncode, 1)
        self.assertEqual(helper("none", CAPTION[:-1], SHORT_MS).returncode, 0)

        shown = helper("wait", CAPTION, GENEROUS_MS)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stdout.decode("utf-8"), TEXT + "\n")
        self.assertEqual(box.wait(timeout=300), IDOK)
        self.assertIsNone(decoy.poll())
        self.assertEqual(helper("none", CAPTION, SHORT_MS).returncode, 0)
        self.assertEqual(helper("wait", CAPTION, SHORT_MS).returncode, 1)

        shown = helper("wait", DECOY_CAPTION, GENEROUS_MS)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stdout.decode("utf-8"), DECOY_TEXT + "\n")
        self.assertEqual(decoy.wait(timeout=300), IDOK)

    def test_wrong_arguments_are_refused(self):
        for arguments in (("wait",), ("none", CAPTION), ("wait", CAPTION, "soon"),
                          ("show", CAPTION, SHORT_MS)):
            with self.subTest(arguments=arguments):
                self.assertEqual(helper(*arguments).returncode, 3)


if __name__ == "__main__":
    unittest.main()
