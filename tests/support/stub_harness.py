"""Runs the real stub under the test session's Wine and looks at what it leaves behind.

The session (scripts/test) provides WINEPREFIX, DISPLAY and a running wine server, with the
browser double standing in for the WebBrowser control; ctest provides BUILD_DIR and
SOURCE_DIR. A test module may switch every helper to another session with `use_session`.
"""
import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

BUILD_DIR = os.environ["BUILD_DIR"]
SOURCE_DIR = os.environ["SOURCE_DIR"]
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run")
STUB = os.path.join(BUILD_DIR, "src", "app", "webinstaller.exe")
DIALOG_HELPER = os.path.join(BUILD_DIR, "tests", "support", "dialog_helper.exe")

# The environment of the Wine session the helpers run in; None is the suite's own.
_session_env = None


def use_session(env):
    """Runs everything from now on in the session with this environment (None: the suite's)."""
    global _session_env
    _session_env = env


def session_env(extra=None):
    env = dict(_session_env or os.environ)
    if extra:
        env.update(extra)
    return env

DEVELOPMENT_CAPTION = "WARNING: Using development files"
ERROR_CAPTION = "Error"
ERROR_TEXT = ("Unable to display the page.\nPlease check your Internet connection and try "
              "again.\n\nThe program will now exit.")


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True,
                          text=True, env=session_env()).stdout.strip()


def user_temp_folder():
    """The Linux path of the folder GetTempPathW names inside the prefix."""
    users = os.path.join(session_env()["WINEPREFIX"], "drive_c", "users")
    for candidate in (os.path.join(users, os.environ.get("USER", "root"), "Temp"),
                      os.path.join(users, "root", "Temp")):
        if os.path.isdir(candidate):
            return candidate
    raise RuntimeError("no temp folder in the prefix")


def run_folders():
    """The installer temp folders ("dis????.tmp") currently in the prefix's temp folder."""
    return set(p for p in glob.glob(os.path.join(user_temp_folder(), "dis*.tmp"))
               if os.path.isdir(p))


class Workspace:
    """A scratch folder holding a copy of the stub, removed afterwards."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="stub-", dir=BUILD_DIR)
        self.exe = os.path.join(self.path, "webinstaller.exe")
        shutil.copy(STUB, self.exe)

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def ui_folder(self, name, files):
        """Writes files {name: bytes or str} into a new folder and returns its path."""
        folder = os.path.join(self.path, name)
        os.makedirs(folder, exist_ok=True)
        for file_name, content in files.items():
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(os.path.join(folder, file_name), mode) as f:
                f.write(content)
        return folder

    def package(self, ui_folder, exe_name):
        """Builds a stub carrying `ui_folder` with the stub's own packaging mode."""
        run = start(self.exe, "/zip:" + windows_path(ui_folder))
        assert run.wait(timeout=120) == 0
        built = os.path.join(self.path, exe_name)
        os.replace(self.exe + ".new", built)
        return built


def start(exe, *args, env=None):
    return subprocess.Popen([WINE_RUN, exe, *args], env=session_env(env), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=os.path.dirname(exe))


def wait_dialog(caption, timeout_ms=60000, env=None):
    """Waits for a message box with this caption, presses OK and returns its text."""
    result = subprocess.run([WINE_RUN, DIALOG_HELPER, "wait", caption, str(timeout_ms)],
                            capture_output=True, timeout=timeout_ms / 1000 + 60, env=session_env(env))
    if result.returncode != 0:
        raise AssertionError("no dialog captioned %r appeared" % caption)
    return result.stdout.decode("utf-8").replace("\r\n", "\n").rstrip("\n")


def wait_for(predicate, timeout=30.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


WINDOW_PROBE = os.path.join(BUILD_DIR, "tests", "support", "window_probe.exe")


def probe_shell_window(exe_name, timeout_ms=30000, after_box=None, title=None, env=None):
    """One line describing the stub's shell window (see window_probe.cpp); with `after_box`,
    read once the window owns a message box of that caption, with `title` once its title is
    that text."""
    extra = [after_box] if after_box else ["title=" + title] if title is not None else []
    result = subprocess.run([WINE_RUN, WINDOW_PROBE, "shell", exe_name, str(timeout_ms), *extra],
                            capture_output=True, timeout=timeout_ms / 1000 + 60, env=session_env(env))
    if result.returncode != 0:
        raise AssertionError("no shell window of %s appeared" % exe_name)
    return result.stdout.decode("utf-8").strip()


def parse_probe(line):
    fields = {}
    head, _, title = line.partition(" title=")
    for item in head.split():
        key, _, value = item.partition("=")
        if key == "screen":
            fields[key] = tuple(int(v) for v in value.split("x"))
        elif key == "style":
            fields[key] = int(value, 16)
        else:
            fields[key] = int(value)
    fields["title"] = title
    return fields


def placement_expected(info, width, height, border):
    """(left, top, width, height) the shell window must get for a manifest size, from the
    caption height, dialog frame, resolution and screen the probe saw."""
    caption, frame, dpi = info["caption"], info["frame"], info["dpi"]
    screen_w, screen_h = info["screen"]
    if border:
        # The adjusted rectangle: the frame on every side, the caption on top; its right and
        # bottom edges become the size.
        left, top, right, bottom = -frame, -(caption + frame), width + frame, height + frame
    else:
        left, top, right, bottom = 0, 0, width, height - caption - frame
    for threshold, frames in ((240, 12), (192, 8), (144, 4), (120, 2)):
        if dpi >= threshold:
            bottom += frames * frame
            break
    return (int((screen_w + left - right) / 2), int((screen_h + top - bottom) / 2), right, bottom)


def close_shell_window(exe_name, env=None):
    """Posts WM_CLOSE to the stub's shell window; the window_probe exit code."""
    return subprocess.run([WINE_RUN, WINDOW_PROBE, "close", exe_name], env=session_env(env),
                          capture_output=True, timeout=60).returncode


def wine_control_session():
    """A session whose prefix keeps Wine's own WebBrowser control, which has no HTML engine
    here: every navigation fails, synchronously, while the shell window is being created."""
    from wine_alt_session import AltSession
    return AltSession("wine-control", "1920x1080x24")


WINDOW_730_BY_525 = '<window width="730" height="525" border="%d"/>'


def manifest(start="1.html", border=0, window=None):
    """A manifest in the packaged form: UTF-16 with a byte-order mark and CRLF line ends, the
    start text followed by a line break and two spaces. `window` replaces the window element."""
    window = WINDOW_730_BY_525 % border if window is None else window
    text = ('<?xml version="1.0" encoding="UTF-16"?>\r\n<app>\r\n  %s\r\n'
            '  <start>%s\r\n  </start>\r\n</app>\r\n' % (window, start))
    return b"\xff\xfe" + text.encode("utf-16-le")


class PageLog:
    """The browser double's log for one run: pass `env` to start()."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "page.log")
        self.env = {"BROWSER_DOUBLE_LOG": windows_path(self.path)}

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8") as f:
            return [line.rstrip("\r\n") for line in f]


class WineControlModule:
    """setUpModule/tearDownModule pair that runs a test module in wine_control_session()."""

    def __init__(self):
        self.session = wine_control_session()

    def set_up(self):
        self.session.__enter__()
        use_session(self.session.env)

    def tear_down(self):
        use_session(None)
        self.session.__exit__(None, None, None)


class DoubleRunTest(unittest.TestCase):
    """A test that runs stubs in the suite's session, with the browser double's log."""

    def setUp(self):
        self.work = Workspace()
        self.addCleanup(self.work.close)
        self.page_log = PageLog(self.work.path)
        self.env = self.page_log.env
        self.log_lines = self.page_log.lines


def pe_resources(path):
    """{(type, name, language): bytes} of the resources of a PE file."""
    import pefile  # Debian's python3-pefile
    pe = pefile.PE(path)
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found[(kind.id, name.id, language.id)] = pe.get_data(data.OffsetToData, data.Size)
    pe.close()
    return found
