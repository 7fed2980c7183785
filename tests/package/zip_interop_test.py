"""ZIP interoperability, both directions, with Info-ZIP, Python's zipfile and 7-Zip.

Archives made here by the other tools are listed and extracted by ziptool.exe (the package
library's ZipReader under Wine) with the right names, bytes, attributes and times; archives
made by ziptool.exe (ZipWriter) pass the other tools' tests and come back byte for byte.

Every process runs with TZ=Asia/Kolkata (UTC+5:30, no daylight saving), so that DOS times,
which are local, differ from UTC and converting them is observable.
"""
import os
import random
import shutil
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

BUILD_DIR = os.environ["BUILD_DIR"]
SOURCE_DIR = os.environ["SOURCE_DIR"]
ZIPTOOL = os.path.join(BUILD_DIR, "tests", "package", "ziptool.exe")
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run")

ZONE = "Asia/Kolkata"
ENV = dict(os.environ, TZ=ZONE, LANG="C.UTF-8", LC_ALL="C.UTF-8")
os.environ["TZ"] = ZONE
time.tzset()

UNIX_EPOCH_AS_FILETIME = 116444736000000000
TICKS = 10_000_000

FILE_ATTRIBUTE_READONLY = 0x01
FILE_ATTRIBUTE_HIDDEN = 0x02
FILE_ATTRIBUTE_DIRECTORY = 0x10
FILE_ATTRIBUTE_ARCHIVE = 0x20

UNICODE_NAME = "n\u00e4me \u00e9t\u00e9.txt"


def windows(path):
    return "Z:" + path.replace("/", "\\")


def filetime(seconds):
    return seconds * TICKS + UNIX_EPOCH_AS_FILETIME


def text_bytes(size, seed):
    words = [b"archive ", b"entry ", b"folder ", b"installer ", b"page\n", b"window "]
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


# The source tree: path, content, mode. Modification times are odd seconds (DOS fields hold
# even ones) and access times differ from them.
FILES = [
    ("plain.txt", text_bytes(200_000, 1), 0o644),
    ("ro.txt", b"read only\n", 0o444),
    ("exec.sh", b"#!/bin/sh\necho hi\n", 0o755),
    ("sub/deep/data.bin", random.Random(2).randbytes(100_000), 0o644),
    ("empty.txt", b"", 0o644),
    (UNICODE_NAME, b"unicode\n", 0o644),
]
FOLDERS = ["sub/", "sub/deep/", "emptydir/"]
MTIMES = {path: 1_600_000_001 + 1000 * i for i, (path, _, _) in enumerate(FILES)}
ATIMES = {path: 1_500_000_000 + 7 * i for i, (path, _, _) in enumerate(FILES)}


class Expected:
    """One entry as the reader must give it: name, bytes (None for a folder), attributes,
    and the times, each None when the producer chose it (stdin, folders)."""

    def __init__(self, name, data=None, attributes=FILE_ATTRIBUTE_ARCHIVE, mtime=None, atime=None):
        self.name, self.data, self.attributes = name, data, attributes
        self.mtime, self.atime = mtime, atime


def tree_entries(files=None, folders=True):
    entries = []
    for path, data, mode in FILES:
        if files is not None and path not in files:
            continue
        attributes = FILE_ATTRIBUTE_ARCHIVE
        if not mode & 0o200:
            attributes |= FILE_ATTRIBUTE_READONLY
        entries.append(Expected(path, data, attributes, MTIMES[path], ATIMES[path]))
    if folders:
        for folder in FOLDERS:
            entries.append(Expected(folder, None, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE))
    return entries


def run(command, cwd=None, stdin=None):
    return subprocess.run(command, cwd=cwd, env=ENV, input=stdin, capture_output=True, check=True,
                          shell=isinstance(command, str))


def ziptool(*arguments):
    result = subprocess.run([WINE_RUN, ZIPTOOL, *arguments], env=ENV, capture_output=True)
    if result.returncode != 0:
        raise AssertionError(f"ziptool {arguments} exit {result.returncode}: {result.stderr!r}")
    return [line.split("\t") for line in result.stdout.decode("utf-8").splitlines()]


def listing_outside(root, base):
    """Everything below `root` that is not `base` or below it."""
    found = []
    for folder, folders, files in os.walk(root):
        found += [os.path.join(folder, name) for name in folders + files]
    return sorted(path for path in found if os.path.commonpath([path, base]) != base)


class ZipInteropTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zip-interop-")
        cls.tree = os.path.join(cls.work, "tree")
        for folder in FOLDERS:
            os.makedirs(os.path.join(cls.tree, folder), exist_ok=True)
        for path, data, mode in FILES:
            full = os.path.join(cls.tree, path)
            with open(full, "wb") as file:
                file.write(data)
            os.chmod(full, mode)
        cls.restore_times()

    @classmethod
    def tearDownClass(cls):
        for folder, _, files in os.walk(cls.work):
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
        shutil.rmtree(cls.work)

    @classmethod
    def restore_times(cls):
        """Puts the source times back; reading a file moves its access time on."""
        for path, _, _ in FILES:
            os.utime(os.path.join(cls.tree, path), (ATIMES[path], MTIMES[path]))

    def setUp(self):
        self.restore_times()

    def fresh(self, name):
        folder = os.path.join(self.work, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        return folder

    # --- foreign archives through our reader --------------------------------------------

    def check_read(self, archive, expected, refused=(), times="ut"):
        """Lists and extracts `archive` with ziptool and compares with `expected`.

        times: "ut" when the local "UT" block carries modification and access time (the
        creation time then comes from the DOS fields), "dos" when all three come from the DOS
        fields, taken as local time. `refused` lists the codes of entries that must fail."""
        with zipfile.ZipFile(archive) as z:
            dos = [filetime(int(time.mktime(info.date_time + (0, 0, -1)))) for info in z.infolist()]

        rows = ziptool("list", windows(archive))
        self.assertEqual(len(rows), len(dos))
        self.assertEqual(sorted(row[1] for row in rows if row[1] != "0"), sorted(refused))
        listed = {row[8]: row for row in rows if row[1] == "0"}
        self.assertEqual(sorted(listed), sorted(e.name for e in expected))

        for entry in expected:
            with self.subTest(entry=entry.name):
                row = listed[entry.name]
                self.assertEqual(int(row[2], 16), entry.attributes)
                self.assertEqual(int(row[7]), len(entry.data) if entry.data is not None else 0)
                times_read = tuple(int(value) for value in row[3:6])
                dos_time = dos[int(row[0])]
                if entry.mtime is None:
                    pass  # chosen by the producer
                elif times == "ut":
                    self.assertEqual(times_read,
                                     (filetime(entry.mtime), filetime(entry.atime), dos_time))
                else:
                    self.assertEqual(times_read, (dos_time,) * 3)
                    self.assertLessEqual(abs(dos_time - filetime(entry.mtime)), 2 * TICKS)

        root = self.fresh("read")
        base = os.path.join(root, "base")
        with open(os.path.join(root, "sentinel.txt"), "w") as file:
            file.write("sentinel")
        os.makedirs(os.path.join(root, "sibling"))
        before = listing_outside(root, base)
        rows = ziptool("extract", windows(archive), windows(base))
        self.assertEqual(sorted(row[2] for row in rows if row[1] == "0"),
                         sorted(e.name for e in expected))
        self.assertEqual(listing_outside(root, base), before)
        # Exactly the entries and their folders, nothing else.
        wanted = set()
        for entry in expected:
            parts = entry.name.replace("\\", "/").rstrip("/").split("/")
            wanted |= {"/".join(parts[:n]) for n in range(1, len(parts) + 1)}
        present = set()
        for folder, folders, files in os.walk(base):
            present |= {os.path.relpath(os.path.join(folder, n), base) for n in folders + files}
        self.assertEqual(present, wanted)

        for entry in expected:
            with self.subTest(extracted=entry.name):
                path = os.path.join(base, entry.name.replace("\\", "/"))
                info = os.stat(path)  # before reading, which moves the access time on
                (attributes, *_), = ziptool("stat", windows(path))
                attributes = int(attributes, 16)
                if entry.data is None:
                    self.assertTrue(stat.S_ISDIR(info.st_mode))
                    self.assertTrue(attributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue
                row = listed[entry.name]
                self.assertEqual(filetime(int(info.st_mtime)), int(row[3]))
                self.assertEqual(filetime(int(info.st_atime)), int(row[4]))
                read_only = bool(entry.attributes & FILE_ATTRIBUTE_READONLY)
                self.assertEqual(bool(attributes & FILE_ATTRIBUTE_READONLY), read_only)
                self.assertEqual(not info.st_mode & stat.S_IWUSR, read_only)
                with open(path, "rb") as file:
                    self.assertEqual(file.read(), entry.data)

    def test_info_zip_archives_read(self):
        out = self.fresh("infozip")
        stub = os.path.join(out, "stub.bin")
        with open(stub, "wb") as file:
            file.write(b"MZ" + b"\x90" * 3998)
        comment = b"".join(b"comment line %02d " % i + b"c" * 80 + b"\n" for i in range(21))
        streamed_files = ["plain.txt", "ro.txt", "exec.sh", "sub/deep/data.bin"]
        variants = [
            ("comment", "zip -qr -z {out} .", comment, tree_entries(), []),
            ("stored", "zip -qr0 {out} .", None, tree_entries(), []),
            ("stub, offsets adjusted",
             "zip -qr {out}.tmp . && cat {stub} {out}.tmp > {out} && zip -qA {out}", None,
             tree_entries(), []),
            ("stub, plain concatenation", "zip -qr {out}.tmp . && cat {stub} {out}.tmp > {out}",
             None, tree_entries(), []),
            ("streamed with data descriptors", "zip -q - " + " ".join(streamed_files) + " | cat > {out}",
             None, tree_entries(streamed_files, folders=False), []),
            ("streamed from stdin", "cat plain.txt | zip -q -fz- - - | cat > {out}", None,
             [Expected("-", FILES[0][1])], []),
            # Without -fz- a stdin entry gets a ZIP64 local header. Streamed, its sizes wait for
            # the data descriptor and the classic central record serves; written to a file,
            # the local sizes say 0xFFFFFFFF and the entry is refused (classic records only).
            ("streamed from stdin, ZIP64 local header", "cat plain.txt | zip -q - - | cat > {out}",
             None, [Expected("-", FILES[0][1])], []),
            ("stdin to a file, ZIP64 local header", "cat plain.txt | zip -q - - > {out}", None, [],
             ["700"]),
        ]
        for label, command, stdin, expected, refused in variants:
            with self.subTest(variant=label):
                self.restore_times()
                archive = os.path.join(out, label.replace(" ", "_").replace(",", "") + ".zip")
                run(command.format(out=archive, stub=stub), cwd=self.tree, stdin=stdin)
                with open(archive, "rb") as file:
                    image = file.read()
                if "stub" in label:
                    self.assertTrue(image.startswith(b"MZ"))
                with zipfile.ZipFile(archive) as z:
                    if stdin:
                        self.assertGreaterEqual(len(z.comment), 2000)
                    if "descriptors" in label:
                        self.assertTrue(all(i.flag_bits & 0x08 for i in z.infolist()))
                self.check_read(archive, expected, refused)

    def test_python_zipfile_archives_read(self):
        out = self.fresh("python")
        dos_time = (2019, 11, 22, 23, 45, 58)
        extras = [
            # name as stored, name as read, data, create_system, external attributes, expected
            ("../evil.txt", "evil.txt", b"up", 3, 0o100644 << 16, FILE_ATTRIBUTE_ARCHIVE),
            ("/abs/x.txt", "abs/x.txt", b"abs", 3, 0o100644 << 16, FILE_ATTRIBUTE_ARCHIVE),
            ("C:\\drive\\y.txt", "drive\\y.txt", b"drive", 0, 0x20, FILE_ATTRIBUTE_ARCHIVE),
            ("dos-ro.txt", "dos-ro.txt", b"ro", 0, 0x21, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE),
            ("dos-hidden.txt", "dos-hidden.txt", b"hidden", 0, 0x22,
             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            ("dosdir/", "dosdir/", b"", 0, 0x10, FILE_ATTRIBUTE_DIRECTORY),
        ]
        for label, method in [("deflated", zipfile.ZIP_DEFLATED), ("stored", zipfile.ZIP_STORED)]:
            with self.subTest(variant=label):
                self.restore_times()
                archive = os.path.join(out, label + ".zip")
                with zipfile.ZipFile(archive, "w", method) as z:
                    for folder in FOLDERS:
                        z.write(os.path.join(self.tree, folder), folder)
                    for path, _, _ in FILES:
                        z.write(os.path.join(self.tree, path), path)
                    for stored, _, data, system, attributes, _ in extras:
                        info = zipfile.ZipInfo(stored, dos_time)
                        info.create_system = system
                        info.external_attr = attributes
                        info.compress_type = method
                        z.writestr(info, data)
                expected = tree_entries()
                for _, name, data, _, _, attributes in extras:
                    is_folder = attributes & FILE_ATTRIBUTE_DIRECTORY
                    expected.append(Expected(name, None if is_folder else data, attributes))
                self.check_read(archive, expected, times="dos")

    def test_7zip_archives_read(self):
        out = self.fresh("7zip")
        variants = [
            ("deflated", "7zz a -tzip -bd {out} .", tree_entries(), []),
            ("stored", "7zz a -tzip -mx0 -bd {out} .", tree_entries(), []),
            # Method 9 is neither stored nor deflated: refused.
            ("deflate64", "7zz a -tzip -mm=Deflate64 -bd {out} plain.txt", [], ["700"]),
        ]
        for label, command, expected, refused in variants:
            with self.subTest(variant=label):
                self.restore_times()
                archive = os.path.join(out, label + ".zip")
                run(command.format(out=archive), cwd=self.tree)
                self.check_read(archive, expected, refused, times="dos")

    # --- our archives through the other tools ---------------------------------------------

    def test_our_archives_pass_other_tools(self):
        out = self.fresh("ours")
        inner = os.path.join(out, "inner.zip")
        run(["zip", "-q", inner, "plain.txt"], cwd=self.tree)
        self.restore_times()
        os.utime(inner, (ATIMES["plain.txt"], MTIMES["plain.txt"]))
        sources = [
            # entry name given, name stored, source, method, read-only
            ("plain.txt", "plain.txt", "plain.txt", 8, False),
            ("notes\\ro.txt", "notes/ro.txt", "ro.txt", 8, True),
            ("sub\\deep\\data.bin", "sub/deep/data.bin", "sub/deep/data.bin", 8, False),
            ("empty.txt", "empty.txt", "empty.txt", 8, False),
            ("exec.sh", "exec.sh", "exec.sh", 8, False),
            ("Inner.ZIP", "Inner.ZIP", inner, 0, False),
            (UNICODE_NAME, UNICODE_NAME, UNICODE_NAME, 8, False),
        ]
        def source_path(source):
            return source if os.path.isabs(source) else os.path.join(self.tree, source)
        def source_times(source):
            key = "plain.txt" if source == inner else source
            return MTIMES[key], ATIMES[key]
        creations = [(int(row[3]) - UNIX_EPOCH_AS_FILETIME) // TICKS for row in
                     ziptool("stat", *(windows(source_path(s[2])) for s in sources))]

        archive = os.path.join(out, "ours.zip")
        rows = ziptool("create", windows(archive),
                       *(f"{given}={windows(source_path(source))}" for given, _, source, _, _ in sources))
        self.assertEqual(rows, [["add", "0"]] * len(sources) + [["close", "0"]])

        unzip = run(["unzip", "-t", archive])
        self.assertIn(b"No errors detected", unzip.stdout)
        seven = run(["7zz", "t", archive])
        self.assertIn(b"Everything is Ok", seven.stdout)

        zipinfo = run(["zipinfo", "-v", archive]).stdout.decode("utf-8", "replace")
        sections = zipinfo.split("Central directory entry #")[1:]
        self.assertEqual(len(sections), len(sources))
        for section, (_, stored, source, method, read_only) in zip(sections, sources):
            with self.subTest(zipinfo=stored):
                mtime, _ = source_times(source)
                expected_lines = [
                    "file system or operating system of origin:      NTFS",
                    "version of encoding software:                   2.3",
                    "minimum software version required to extract:   2.0",
                    "extended local header:                          no",
                    "file security status:                           not encrypted",
                    "length of extra field:                          9 bytes",
                    "The local extra field has UTC/GMT modification/access/creation times.",
                    "file last modified on (UT extra field modtime): "
                    + time.strftime("%Y %b %d %H:%M:%S", time.gmtime(mtime)) + " UTC",
                    # The DOS fields hold the UTC calendar fields, not local time.
                    "file last modified on (DOS date/time):          "
                    + time.strftime("%Y %b %d %H:%M:%S", time.gmtime(mtime - mtime % 2)),
                ]
                if method == 8:
                    expected_lines += ["compression method:                             deflated",
                                       "compression sub-type (deflation):               maximum"]
                else:
                    expected_lines += ["compression method:                             none (stored)"]
                expected_lines += (["non-MSDOS external file attributes:             810000 hex",
                                    "MS-DOS file attributes (21 hex):                rdo arc"]
                                   if read_only else
                                   ["non-MSDOS external file attributes:             818000 hex",
                                    "MS-DOS file attributes (20 hex):                arc"])
                for line in expected_lines:
                    self.assertIn(line, section)

        with open(archive, "rb") as file:
            image = file.read()
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            infos = z.infolist()
            self.assertEqual(len(infos), len(sources))
            for info, (_, stored, source, method, read_only), creation in zip(infos, sources, creations):
                with self.subTest(zipfile=stored):
                    mtime, atime = source_times(source)
                    # UTF-8 without flag bit 11: zipfile reads the bytes as code page 437.
                    self.assertEqual(info.flag_bits, 0x02 if method == 8 else 0)
                    self.assertEqual(info.filename.encode("cp437"), stored.encode("utf-8"))
                    self.assertEqual((info.create_system, info.create_version, info.extract_version),
                                     (11, 23, 20))
                    self.assertEqual(info.compress_type, method)
                    self.assertEqual(info.external_attr, 0x81000021 if read_only else 0x81800020)
                    self.assertEqual(info.extra, b"UT\x05\x00\x07" + struct.pack("<I", mtime))
                    offset = info.header_offset
                    name_length, extra_length = struct.unpack("<HH", image[offset + 26:offset + 30])
                    local_extra = image[offset + 30 + name_length:offset + 30 + name_length + extra_length]
                    self.assertEqual(local_extra, b"UT\x0d\x00\x07" + struct.pack("<III", mtime, atime, creation))
                    with open(source_path(source), "rb") as file:
                        self.assertEqual(z.read(info), file.read())

        # Round trips: Info-ZIP's unzip and our own reader give back bytes, times and
        # read-only files.
        self.restore_times()
        unzipped = self.fresh("unzipped")
        run(["unzip", "-q", archive, "-d", unzipped])
        ours = self.fresh("ours-back")
        rows = ziptool("extract", windows(archive), windows(ours))
        self.assertEqual([row[1] for row in rows], ["0"] * len(sources))
        for _, stored, source, _, read_only in sources:
            mtime, atime = source_times(source)
            with open(source_path(source), "rb") as file:
                original = file.read()
            for folder, who in [(unzipped, "unzip"), (ours, "ziptool")]:
                if who == "unzip" and stored == UNICODE_NAME:
                    continue
                with self.subTest(round_trip=stored, by=who):
                    path = os.path.join(folder, stored)
                    info = os.stat(path)
                    self.assertEqual(int(info.st_mtime), mtime)
                    self.assertEqual(int(info.st_atime), atime)
                    self.assertEqual(not info.st_mode & stat.S_IWUSR, read_only)
                    with open(path, "rb") as file:
                        self.assertEqual(file.read(), original)


if __name__ == "__main__":
    unittest.main()
