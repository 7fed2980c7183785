"""Page-driven runs of the real stub with the browser double: title, document hooks on every
page, window.external, and the host answers the control asks for."""
import os
import unittest

import stub_harness as h




# Elements the hooks are checked on; the same on both pages.
ELEMENTS = """
<p id="para" style="left:10px;top:10px;width:300px;height:40px">Some text to select</p>
<input id="name" type="text" value="typed" style="left:10px;top:60px;width:200px;height:24px">
<textarea id="notes" style="left:10px;top:100px;width:200px;height:60px">notes</textarea>
"""

HOOK_CHECKS = """
function checkHooks(page) {
  testhook.fire("para", "mouseover");
  console.log(page + " cursor=" + testhook.cursor("para"));
  console.log(page + " select para cancelled=" + testhook.fire("para", "selectstart"));
  console.log(page + " select input cancelled=" + testhook.fire("name", "selectstart"));
  console.log(page + " select textarea cancelled=" + testhook.fire("notes", "selectstart"));
}
"""

START_PAGE = """<html><head><title>Start</title></head><body>%s
<script>%s
console.log("install property=" + window.external.install);
try { window.external.install = 1; } catch (e) { console.log("put number=" + (e.number >>> 0).toString(16)); }
setTimeout(function () {
  checkHooks("start");
  document.title = "Start changed";
  setTimeout(function () { location.href = "2.html"; }, 200);
}, 100);
</script></body></html>""" % (ELEMENTS, HOOK_CHECKS)

SECOND_PAGE = """<html><head><title>Second</title></head><body>%s
<script>%s
setTimeout(function () { checkHooks("second"); console.log("second done"); }, 100);
</script></body></html>""" % (ELEMENTS, HOOK_CHECKS)


class PageRunTest(h.DoubleRunTest):
    def test_title_hooks_and_external_follow_every_page(self):
        exe = self.work.package(self.work.ui_folder("ui", {
            "manifest.xml": h.manifest(), "1.html": START_PAGE, "2.html": SECOND_PAGE}), "pages.exe")
        run = h.start(exe, env=self.env)
        first = h.parse_probe(h.probe_shell_window("pages.exe", title="Start changed"))
        second = h.parse_probe(h.probe_shell_window("pages.exe", title="Second"))
        self.assertTrue(h.wait_for(lambda: "console: second done" in self.log_lines()),
                        self.log_lines())
        self.assertEqual(h.close_shell_window("pages.exe"), 0)
        self.assertEqual(run.wait(timeout=60), 0)

        self.assertEqual(first["visible"], 1)
        self.assertEqual(second["visible"], 1)
        lines = self.log_lines()
        for page in ("start", "second"):
            with self.subTest(page=page):
                self.assertIn("console: %s cursor=default" % page, lines)
                self.assertIn("console: %s select para cancelled=true" % page, lines)
                self.assertIn("console: %s select input cancelled=false" % page, lines)
                self.assertIn("console: %s select textarea cancelled=true" % page, lines)
        self.assertIn("console: install property=true", lines)
        self.assertIn("console: put number=80020003", lines)
        # What the control learnt from the host.
        self.assertIn("hostinfo flags=0x5001F", lines)
        self.assertIn("registerasdroptarget=0", lines)
        self.assertIn("statusbar=0", lines)
        self.assertIn("droptarget hr=0x80004001", lines)  # no drop target of the host's
        self.assertFalse([line for line in lines if line.startswith("script error")], lines)

    def test_manifest_without_window_size_runs_the_page_in_a_hidden_window(self):
        page = ('<html><head><title>Hidden</title></head><body>x<script>'
                'setTimeout(function () { document.title = "Ran"; }, 100);</script></body></html>')
        exe = self.work.package(self.work.ui_folder("ui", {
            "manifest.xml": h.manifest(window="<!-- no window -->"), "1.html": page}),
            "hidden.exe")
        run = h.start(exe, env=self.env)
        info = h.parse_probe(h.probe_shell_window("hidden.exe", title="Ran"))
        self.assertEqual(h.close_shell_window("hidden.exe"), 0)
        self.assertEqual(run.wait(timeout=60), 0)
        self.assertEqual(info["visible"], 0)

    def test_unreachable_start_page_shows_the_error_box_and_closes(self):
        exe = self.work.package(self.work.ui_folder("ui", {
            "manifest.xml": h.manifest(start="http://127.0.0.1:9/start.html")}), "offline.exe")
        before = h.run_folders()
        run = h.start(exe, env=self.env)
        self.assertEqual(h.wait_dialog(h.ERROR_CAPTION), h.ERROR_TEXT)
        self.assertEqual(run.wait(timeout=60), 0)
        self.assertEqual(h.run_folders() - before, set())


if __name__ == "__main__":
    unittest.main()
