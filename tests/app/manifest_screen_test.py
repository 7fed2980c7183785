"""The manifest's window size doubles on a real 3840x2160 screen and stays on the session's screen.

The high-resolution run needs its own X server with that screen and its own Wine prefix (a Wine
server keeps the display it started with). The prefix is made under $BUILD_DIR on the first run.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

from wine_alt_session import AltSession

BUILD_DIR = os.environ["BUILD_DIR"]
PROBE = os.path.join(BUILD_DIR, "tests", "app", "manifest_probe.exe")

PACKAGED_MANIFEST = (
    '<?xml version="1.0" encoding="UTF-16"?>\r\n'
    "<app>\r\n"
    '  <window width="730" height="525" border="0"/>\r\n'
    "  <start>https://installer.farvost.example/start.html\r\n"
    "  </start>\r\n"
    "</app>\r\n"
)


def windows_path(folder):
    return "Z:" + folder.replace("/", "\\") + "\\"


def parse_probe(output):
    fields = {}
    for item in output.strip().split(" "):
        key, _, value = item.partition("=")
        fields[key] = value
    return fields


class ManifestScreenTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="manifest-screen-", dir=BUILD_DIR)
        self.addCleanup(shutil.rmtree, self.folder)
        with open(os.path.join(self.folder, "manifest.xml"), "wb") as manifest:
            manifest.write(b"\xff\xfe" + PACKAGED_MANIFEST.encode("utf-16-le"))

    def run_probe(self, environment):
        result = subprocess.run(
            ["wine", PROBE, windows_path(self.folder)],
            env=environment,
            capture_output=True,
            timeout=300,
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        return parse_probe(result.stdout.decode("utf-8"))

    def test_size_doubles_on_a_3840_by_2160_screen(self):
        with AltSession("3840x2160", "3840x2160x24") as session:
            values = self.run_probe(session.env)
        self.assertEqual(values["screen"], "3840x2160")
        self.assertEqual(
            (values["loaded"], values["width"], values["height"], values["border"]),
            ("1", "1460", "1050", "0"),
        )
        self.assertEqual(values["start"], "https://installer.farvost.example/start.html")

    def test_size_stays_on_the_session_screen(self):
        values = self.run_probe(dict(os.environ))
        width, height = (int(edge) for edge in values["screen"].split("x"))
        self.assertTrue(width < 3840 and height < 2160, "the session screen is high-resolution")
        self.assertEqual(
            (values["loaded"], values["width"], values["height"], values["border"]),
            ("1", "730", "525", "0"),
        )


if __name__ == "__main__":
    unittest.main()
