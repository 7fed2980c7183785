"""Dragging a borderless window by its page, with real mouse input under Xvfb (xdotool)."""
import os
import subprocess
import time
import unittest

import stub_harness as h




PAGE = """<html><head><title>Drag</title></head><body>
<!-- positions nest like CSS absolute boxes: the span sits at 310,15 -->
<a id="link" href="#" style="left:300px;top:10px;width:200px;height:40px">link
  <span id="inlink" style="left:10px;top:5px;width:60px;height:20px">in link</span></a>
<img id="plain" style="left:10px;top:60px;width:40px;height:40px">
<img id="clicky" onclick="void 0" style="left:60px;top:60px;width:40px;height:40px">
<input id="input" type="text" style="left:10px;top:110px;width:100px;height:24px">
<select id="select" style="left:120px;top:110px;width:100px;height:24px"></select>
<button id="button" style="left:230px;top:110px;width:100px;height:24px">Go</button>
<label id="label" style="left:340px;top:110px;width:100px;height:24px">Name</label>
<textarea id="area" style="left:450px;top:110px;width:100px;height:24px"></textarea>
<div id="marked" class="wide cplusplusnoscroll tall" style="left:10px;top:150px;width:100px;height:40px">marked</div>
<div id="capital" class="CPLUSPLUSNOSCROLL" style="left:120px;top:150px;width:100px;height:40px">capital</div>
<span id="text" style="left:230px;top:150px;width:100px;height:40px">some text</span>
<script>console.log("loaded");</script>
</body></html>"""

# (label, client x, client y, drags)
CASES = [
    ("empty area", 600, 400, True),
    ("span inside a link", 320, 25, True),
    ("link", 450, 40, False),
    ("image without onclick", 20, 70, True),
    ("image with onclick", 70, 70, False),
    ("input", 20, 120, False),
    ("select", 130, 120, False),
    ("button", 240, 120, False),
    ("label", 350, 120, False),
    ("textarea", 460, 120, False),
    ("marker among other classes", 20, 160, False),
    ("marker in capitals", 130, 160, True),
    ("text in a span", 240, 160, True),
]

MOVE = (40, 25)


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=30)
    time.sleep(0.15)  # let Wine deliver the input before the next step


class DragTest(h.DoubleRunTest):
    def run_stub(self, border, name):
        exe = self.work.package(self.work.ui_folder("ui-%d" % border, {
            "manifest.xml": h.manifest(border=border), "1.html": PAGE}), name)
        run = h.start(exe, env=self.env)
        self.addCleanup(run.wait, 60)
        self.addCleanup(h.close_shell_window, name)
        h.probe_shell_window(name, title="Drag")
        self.assertTrue(h.wait_for(lambda: "console: loaded" in self.log_lines()))
        time.sleep(0.5)  # the watcher subclasses the page's window right after it appears
        return name

    def position(self, name):
        info = h.parse_probe(h.probe_shell_window(name))
        return info["left"], info["top"], info

    def press_move_release(self, x, y, dx, dy, button=1):
        xdotool("mousemove", x, y)
        xdotool("mousedown", button)
        xdotool("mousemove", x + dx, y + dy)
        xdotool("mouseup", button)

    def test_drag_surfaces_follow_the_element_under_the_pointer(self):
        name = self.run_stub(0, "drag.exe")
        for label, x, y, drags in CASES:
            with self.subTest(label):
                left, top, _ = self.position(name)
                self.press_move_release(left + x, top + y, *MOVE)
                after = self.position(name)[:2]
                expected = (left + MOVE[0], top + MOVE[1]) if drags else (left, top)
                self.assertEqual(after, expected)
                # The release always reaches the page; while the window moved, the page saw
                # no mouse moves.
                released = [l for l in self.log_lines() if l.startswith("mouseup ")]
                self.assertTrue(released)
                if drags:
                    self.assertTrue(released[-1].endswith(" moves=0"), released[-1])

    def test_dead_zone_and_right_button_do_not_drag(self):
        name = self.run_stub(0, "still.exe")
        left, top, _ = self.position(name)
        self.press_move_release(left + 600, top + 400, 4, 4)  # within the dead zone: a click
        self.assertEqual(self.position(name)[:2], (left, top))
        self.assertEqual(self.log_lines()[-2:], ["mouseup 604,404 BODY moves=1", "click BODY"])
        self.press_move_release(left + 600, top + 400, *MOVE, button=3)
        self.assertEqual(self.position(name)[:2], (left, top))
        self.assertIn("contextmenu hr=0x0", self.log_lines())  # the host "showed" it: none
        self.press_move_release(left + 600, top + 400, 5, 0)  # 5 pixels leave the dead zone
        self.assertEqual(self.position(name)[:2], (left + 5, top))

    def test_window_with_a_frame_is_not_dragged_by_its_page(self):
        name = self.run_stub(1, "framed.exe")
        left, top, info = self.position(name)
        x = left + info["width"] // 2
        y = top + info["height"] // 2
        self.press_move_release(x, y, *MOVE)
        self.assertEqual(self.position(name)[:2], (left, top))


if __name__ == "__main__":
    unittest.main()
