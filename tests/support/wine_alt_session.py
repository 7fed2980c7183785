"""A second Wine session for tests that need another screen or resolution than the suite's.

A Wine server keeps the display it started with, so such a test gets its own X server and its
own prefix (made under $BUILD_DIR on first use, kept for later runs).
"""
import os
import subprocess


def start_xvfb(screen):
    """Starts an X server on a free display; returns the process and the display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not report a display")
    return server, ":" + number


class AltSession:
    """Context manager: an X server with `screen` and a prefix named `name` under $BUILD_DIR.
    `env` is the environment for wine commands of this session."""

    def __init__(self, name, screen):
        self.prefix = os.path.join(os.environ["BUILD_DIR"], "wineprefix-" + name)
        self.screen = screen
        self.env = None
        self.server = None

    def __enter__(self):
        self.server, display = start_xvfb(self.screen)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win32", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d", DISPLAY=display)
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            subprocess.run(["wineboot", "-i"], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=300)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=60)
        self.set_registry(r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N")
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False)
        self.server.terminate()
        self.server.wait()

    def set_registry(self, key, name, kind, data):
        subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"],
                       env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def set_dpi(self, dpi):
        """Screen resolution for processes started from now on."""
        self.set_registry(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(dpi))
