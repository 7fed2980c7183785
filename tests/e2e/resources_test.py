"""The stub's own resources, read back from the built executable with pefile."""
import io
import os
import struct
import unittest
import zipfile

import stub_harness as h

STUB = h.STUB
RT_DIALOG, RT_RCDATA, RT_MANIFEST = 5, 10, 24




class ResourcesTest(unittest.TestCase):
    def test_dialog_103_is_the_shell_window_template(self):
        data = h.pe_resources(STUB)[(RT_DIALOG, 103, 1049)]
        (version, signature, help_id, ex_style, style, items, x, y, cx, cy) = struct.unpack_from(
            "<HHIIIHhhhh", data, 0)
        self.assertEqual((version, signature, help_id, ex_style), (1, 0xFFFF, 0, 0))
        self.assertEqual(style, 0x80CA0048)  # popup, caption, system menu, minimise box, shell font
        self.assertEqual((items, x, y, cx, cy), (0, 0, 0, 208, 250))
        rest = data[26:]
        # No menu, the standard dialog class, an empty title: three empty strings.
        self.assertEqual(rest[:6], b"\0\0" * 3)
        point_size, weight, italic, charset = struct.unpack_from("<HHBB", rest, 6)
        self.assertEqual((point_size, weight, italic, charset), (8, 400, 0, 1))
        typeface = rest[12:].decode("utf-16-le").split("\0")[0]
        self.assertEqual(typeface, "MS Shell Dlg")

    def test_application_manifest_asks_for_elevation_and_dpi_awareness(self):
        manifest = h.pe_resources(STUB)[(RT_MANIFEST, 1, 0)].decode("utf-8")
        self.assertIn('level="requireAdministrator" uiAccess="false"', manifest)
        self.assertIn(">true</dpiAware>", manifest)
        for system in ("{e2011457-1546-43c5-a5fe-008deee3d3f0}",
                       "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"):
            self.assertIn('<supportedOS Id="%s"/>' % system, manifest)

    def test_default_package_is_the_example_ui(self):
        package = h.pe_resources(STUB)[(RT_RCDATA, 100, 1024)]
        folder = os.path.join(os.environ["SOURCE_DIR"], "examples", "default-ui")
        with zipfile.ZipFile(io.BytesIO(package)) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(sorted(archive.namelist()), sorted(os.listdir(folder)))
            for name in archive.namelist():
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertEqual(archive.read(name), f.read(), name)


if __name__ == "__main__":
    unittest.main()
