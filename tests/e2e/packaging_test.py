"""Packaging mode of the real stub: ui.zip, temp.exe and <exe>.new, read back with pefile."""
import filecmp
import os
import shutil
import unittest
import zipfile

import stub_harness as h

MODULE = h.WineControlModule()
setUpModule = MODULE.set_up
tearDownModule = MODULE.tear_down

RT_RCDATA = 10
RT_DIALOG = 5
RT_MANIFEST = 24






class PackagingTest(unittest.TestCase):
    def setUp(self):
        self.work = h.Workspace()
        self.addCleanup(self.work.close)
        self.exe = os.path.join(self.work.path, "installer.exe")
        os.replace(self.work.exe, self.exe)

    def package(self, folder):
        run = h.start(self.exe, "/zip:" + h.windows_path(folder))
        self.assertEqual(run.wait(timeout=120), 0)

    def test_folder_becomes_the_package_of_a_new_stub(self):
        source = self.work.ui_folder("ui", {
            "manifest.xml": h.manifest("index.html"),
            "index.html": "<html><title>Packed</title></html>",
            "style.css": "body { margin: 0 }\n" * 50,
            "logo.png": b"\x89PNG" + bytes(range(256)) * 4,
            "data.zip": b"PK\x05\x06" + bytes(18),
        })
        self.work.ui_folder(os.path.join("ui", "img"), {"nested.png": b"not packaged"})
        self.package(source)

        ui_zip = os.path.join(self.work.path, "ui.zip")
        temp_exe = os.path.join(self.work.path, "temp.exe")
        new_exe = self.exe + ".new"
        for path in (ui_zip, temp_exe, new_exe):
            self.assertTrue(os.path.exists(path), path)
        self.assertTrue(filecmp.cmp(temp_exe, new_exe, shallow=False))

        with zipfile.ZipFile(ui_zip) as archive:
            self.assertIsNone(archive.testzip())
            methods = {info.filename: info.compress_type for info in archive.infolist()}
        self.assertEqual(methods, {
            "manifest.xml": zipfile.ZIP_DEFLATED, "index.html": zipfile.ZIP_DEFLATED,
            "style.css": zipfile.ZIP_DEFLATED, "logo.png": zipfile.ZIP_DEFLATED,
            "data.zip": zipfile.ZIP_STORED})

        original = h.pe_resources(self.exe)
        packed = h.pe_resources(new_exe)
        with open(ui_zip, "rb") as f:
            self.assertEqual(packed[(RT_RCDATA, 100, 1024)], f.read())
        self.assertEqual([key for key in packed if key[:2] == (RT_RCDATA, 100)],
                         [(RT_RCDATA, 100, 1024)])
        self.assertEqual(packed.keys(), original.keys())
        for key in original:
            if key != (RT_RCDATA, 100, 1024):
                self.assertEqual(packed[key], original[key], key)
        self.assertIn((RT_DIALOG, 103, 1049), packed)
        self.assertIn((RT_MANIFEST, 1, 0), packed)

    def test_new_stub_extracts_its_package_and_removes_it_at_close(self):
        source = self.work.ui_folder("ui", {"manifest.xml": h.manifest("1.html"),
                                            "1.html": "<html></html>"})
        self.package(source)
        temp_exe = os.path.join(self.work.path, "temp.exe")
        before = h.run_folders()
        run = h.start(temp_exe)
        # The error box keeps the run waiting; its folder is complete by then.
        folders = h.wait_for(lambda: h.run_folders() - before)
        self.assertEqual(len(folders), 1)
        folder = folders.pop()
        self.assertEqual(h.wait_for(lambda: sorted(os.listdir(folder)) == ["1.html", "manifest.xml"]),
                         True)
        h.wait_dialog(h.ERROR_CAPTION)
        self.assertEqual(run.wait(timeout=60), 0)
        self.assertFalse(os.path.exists(folder))

    def test_packaging_again_replaces_the_files_and_an_empty_folder_means_uidev(self):
        first = self.work.ui_folder("first", {"a.html": "first"})
        self.package(first)
        with open(os.path.join(self.work.path, "ui.zip"), "rb") as f:
            first_zip = f.read()

        empty = os.path.join(self.work.path, "empty")
        os.makedirs(empty)
        self.work.ui_folder("uidev", {"b.html": "from uidev", "c.html": "too"})
        self.package(empty)
        with zipfile.ZipFile(os.path.join(self.work.path, "ui.zip")) as archive:
            self.assertEqual(sorted(archive.namelist()), ["b.html", "c.html"])
        with open(os.path.join(self.work.path, "ui.zip"), "rb") as f:
            second_zip = f.read()
        self.assertNotEqual(first_zip, second_zip)
        self.assertEqual(h.pe_resources(self.exe + ".new")[(RT_RCDATA, 100, 1024)], second_zip)
        self.assertEqual(h.pe_resources(os.path.join(self.work.path, "temp.exe"))[(RT_RCDATA, 100, 1024)],
                         second_zip)


if __name__ == "__main__":
    unittest.main()
