"""The manifest's window size doubles on a real 3840x2160 screen and stays on the session's screen.

The high-resolution run needs its own X server with that screen and its own Wine prefix (a Wine
server keeps the display it started with). The prefix is made under $BUILD_DIR on the first run.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD_DIR = os.environ["BUILD_DIR"]
PROBE = os.path.join(BUILD_DIR, "tests", "app", "manifest_probe.exe")
HIGH_RESOLUTION_PREFIX = os.path.join(BUILD_DIR, "wineprefix-3840x2160")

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


def wine_environment(prefix, display):
    environment = dict(os.environ)
    environment.update(
        WINEPREFIX=prefix,
        WINEARCH="win32",
        WINEDEBUG="-all",
        WINEDLLOVERRIDES="mscoree,mshtml=",
        DISPLAY=display,
    )
    return environment


def start_xvfb(screen):
    """Starts an X server on a free display; returns the process and the display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=[write_end],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not report a display")
    return server, ":" + number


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
        server, display = start_xvfb("3840x2160x24")
        environment = wine_environment(HIGH_RESOLUTION_PREFIX, display)

        def stop():
            subprocess.run(["wineserver", "-k"], env=environment, check=False)
            server.terminate()
            server.wait()

        self.addCleanup(stop)
        if not os.path.exists(os.path.join(HIGH_RESOLUTION_PREFIX, "system.reg")):
            subprocess.run(["wineboot", "-i"], env=environment, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            subprocess.run(["wineserver", "-w"], env=environment, check=True, timeout=300)

        values = self.run_probe(environment)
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
