"""Real X drags onto the shell's windows: the framework's file drop events, and the page's own drops."""

import os
import pathlib

import commandpages
import shellpages
from harness.case import E2ETestCase
from harness.dragging import DragSource, Pointer
from harness.wait import wait_until

DRAG_EVENTS = ["webshell://drag-enter", "webshell://drag-over", "webshell://drag-drop", "webshell://drag-leave"]

# Reports every framework drag event, and the page's own HTML drag events (the first of each
# kind, and every drop with what it carried).
DROP_JS = r"""
(function () {
  var tag = new URLSearchParams(location.search).get('d') || 'panel';
  function send(o) { o.tag = tag; kolmiReport(o); }
  var api = window.__WEBSHELL__;
  Promise.all(%s.map(function (name) {
    return api.listen(name, function (e) { send({kind: 'framework', event: e.event, payload: e.payload}); });
  })).then(function () { send({kind: 'listening'}); },
           function (e) { send({kind: 'listening', error: String(e)}); });
  var seen = {};
  ['dragenter', 'dragover', 'dragleave', 'drop'].forEach(function (type) {
    document.addEventListener(type, function (e) {
      e.preventDefault();
      if (type === 'drop') {
        send({kind: 'html', type: type,
              files: Array.prototype.map.call(e.dataTransfer.files, function (f) { return f.name; }),
              text: e.dataTransfer.getData('text/plain'), uris: e.dataTransfer.getData('text/uri-list'),
              types: Array.prototype.slice.call(e.dataTransfer.types),
              items: Array.prototype.map.call(e.dataTransfer.items, function (i) { return i.kind + ':' + i.type; })});
      } else if (!seen[type]) {
        seen[type] = true;
        send({kind: 'html', type: type});
      }
    });
  });
})();
""" % DRAG_EVENTS


def drop_page():
    return shellpages.page(commandpages.DRIVER_JS + DROP_JS, "drop",
                           '<style>html, body { margin: 0; height: 100%; }</style>')


class FileDropTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.pointer = Pointer(self.env)
        self.addCleanup(self.pointer.let_go)
        folder = os.path.join(self.logdir, "drop files")
        os.makedirs(folder)
        self.files = [os.path.join(folder, name) for name in ("first one.txt", "zweite-\u00e4.txt")]
        for path in self.files:
            with open(path, "w") as f:
                f.write("not to be read\n")

    def reports(self, tag, kind):
        return [r["report"] for r in self.platform.reports()
                if r["report"].get("tag") == tag and r["report"].get("kind") == kind]

    def framework(self, tag, event=None):
        return [r for r in self.reports(tag, "framework") if event is None or r["event"] == event]

    def html(self, tag, type_=None):
        return [r for r in self.reports(tag, "html") if type_ is None or r["type"] == type_]

    def wait_listening(self, tag):
        report = self.platform.wait_report(
            lambda r: r["report"].get("kind") == "listening" and r["report"].get("tag") == tag,
            timeout=30, what="the %s page to listen" % tag)["report"]
        self.assertNotIn("error", report)

    def open_further_window(self, tag="battle", env=None):
        """The main window's driver and a further window on the drop page, listening: (driver, page, address)."""
        self.shell, main = commandpages.start_driven_shell(self, env=env)
        self.windows.wait_for(lambda w: w["pid"] == self.shell.pid, timeout=30, what="the main window")
        self.platform.serve_page(self.hosts["web"], "/app/drop", drop_page())
        address = self.origin() + "/app/drop?d=" + tag
        self.label = "kolmi-battle-" + tag
        answer = main.call("kolmi_open_window", {"url": address, "label": self.label, "title": "Drop",
                                                 "width": 480, "height": 360}, timeout=30)
        self.assertTrue(answer["ok"], answer)
        page = commandpages.PageDriver(self, tag)
        page.wait_ready()
        self.wait_listening(tag)
        # The source starts only once the target is mapped: two windows mapped at once lost the drag.
        self.windows.wait_for(lambda w: w["pid"] == self.shell.pid and w["title"] == "Drop", timeout=20,
                              what="the further window")
        return main, page, address

    def view_of(self, driver, label):
        """The web view's origin on the screen and its size, in physical pixels."""
        origin = driver.value("plugin:window|inner_position", {"label": label})
        offset = driver.value("plugin:webview|webview_position", {"label": label})
        size = driver.value("plugin:webview|webview_size", {"label": label})
        return (origin["x"] + offset["x"], origin["y"] + offset["y"]), (size["width"], size["height"])

    def drag_over(self, source, view, tag, arrived):
        """Drags from the source to the middle of the view until `arrived()` holds there."""
        (x, y), (width, height) = view
        target = (x + width // 2, y + height // 2)
        self.pointer.start_drag(source)
        self.pointer.glide(self.pointer.location(), target)
        return self.pointer.nudge_until(target, arrived, 20, "the drag to arrive in %s" % tag)

    def test_a_further_window_takes_a_file_drag_and_gets_its_paths_in_order(self):
        # At scale 2 the view's logical pixels are two physical ones; the drag source stays at 1.
        for scale in (1, 2):
            with self.subTest(scale=scale):
                if scale != 1:
                    self.shell.stop()
                    self.platform.reset()
                self.take_a_file_drag(scale, "battle%d" % scale)

    def take_a_file_drag(self, scale, tag):
        main, page, address = self.open_further_window(tag, env=dict(self.env, GDK_SCALE=str(scale)))
        self.assertEqual(main.value("plugin:window|scale_factor", {"label": self.label}), scale)
        view = self.view_of(main, self.label)
        uris = [pathlib.Path(self.files[0]).as_uri(), self.origin() + "/pages/hello.html",
                pathlib.Path(self.files[1]).as_uri()]
        source = DragSource(self, "uris", uris)
        self.drag_over(source, view, tag,
                       lambda: self.framework(tag, DRAG_EVENTS[0]) and self.framework(tag, DRAG_EVENTS[1]))
        released_at = self.pointer.location()
        self.pointer.release()
        drop = wait_until(lambda: self.framework(tag, DRAG_EVENTS[2]), 10, "the drop event")[0]
        self.assertTrue(source.wait_event("end")["dropped"])
        source.process.stop()

        enter = self.framework(tag, DRAG_EVENTS[0])
        self.assertEqual(len(enter), 1)
        self.assertEqual(enter[0]["payload"]["paths"], self.files)
        self.assertEqual(list(enter[0]["payload"]), ["paths", "position"])
        self.assertEqual(drop["payload"]["paths"], self.files)
        position = drop["payload"]["position"]
        (x, y), (width, height) = view
        self.assertTrue(0 <= position["x"] < width and 0 <= position["y"] < height, position)
        # Relative to the view: where the pointer was let go, less the view's own place.
        self.assertLessEqual(abs(position["x"] - (released_at[0] - x)), 7, (position, released_at, view))
        self.assertLessEqual(abs(position["y"] - (released_at[1] - y)), 7, (position, released_at, view))
        for over in self.framework(tag, DRAG_EVENTS[1]):
            self.assertEqual(list(over["payload"]), ["position"])
        self.assertEqual(self.framework(tag, DRAG_EVENTS[3]), [])
        self.assertEqual(self.html(tag), [])
        self.assertEqual(page.js("location.href"), address)
        self.assertEqual(self.framework("main"), [])

    def test_a_file_drag_that_leaves_or_is_cancelled_gets_a_leave_and_no_drop(self):
        main, page, address = self.open_further_window()
        view = self.view_of(main, self.label)
        source = DragSource(self, "uris", [pathlib.Path(self.files[0]).as_uri()])
        ends = 0
        for way in ("leave the window", "press Escape"):
            with self.subTest(way=way):
                entered = len(self.framework("battle", DRAG_EVENTS[0]))
                self.drag_over(source, view, "battle",
                               lambda: len(self.framework("battle", DRAG_EVENTS[0])) > entered)
                if way == "press Escape":
                    self.pointer.key("Escape")
                    self.pointer.release()
                else:
                    self.pointer.glide(self.pointer.location(), (source.x, source.y))
                    self.pointer.nudge_until((source.x, source.y),
                                             lambda: len(self.framework("battle", DRAG_EVENTS[3])) > ends,
                                             10, "the drag to leave")
                    self.pointer.release()
                ends += 1
                self.assertFalse(source.wait_event("end", count=ends)["dropped"])
                wait_until(lambda: len(self.framework("battle", DRAG_EVENTS[3])) >= ends, 10, "the leave event")
                self.assertIsNone(self.framework("battle", DRAG_EVENTS[3])[-1]["payload"])
        self.assertEqual(self.framework("battle", DRAG_EVENTS[2]), [])
        self.assertEqual(len(self.framework("battle", DRAG_EVENTS[3])), 2)
        self.assertEqual(self.html("battle"), [])
        self.assertEqual(page.js("location.href"), address)

    def test_a_drag_without_local_files_is_left_to_the_page_of_a_further_window(self):
        main, page, address = self.open_further_window()
        view = self.view_of(main, self.label)
        link = self.origin() + "/pages/hello.html"
        for kind, item, expected in [("text", "plain words", {"text": "plain words", "uris": ""}),
                                     ("link", link, {"uris": link + "\r\n"})]:
            with self.subTest(kind=kind):
                drops = len(self.html("battle", "drop"))
                source = DragSource(self, kind, [item])
                self.drag_over(source, view, "battle", lambda: self.html("battle", "dragover"))
                self.pointer.release()
                drop = wait_until(lambda: self.html("battle", "drop")[drops:], 10, "the page's own drop")[0]
                self.assertEqual({k: drop[k] for k in expected}, expected)
                self.assertEqual(drop["files"], [])
                source.wait_event("end")
                source.process.stop()
        self.assertEqual(self.framework("battle"), [])
        self.assertEqual(page.js("location.href"), address)

    def test_the_main_window_leaves_a_file_drop_to_its_page(self):
        self.platform.serve_page(self.hosts["web"], "/app/inbox", drop_page())
        self.shell = self.start_shell(self.origin() + "/app/inbox?d=main", env=self.env)
        page = commandpages.PageDriver(self, "main")
        page.wait_ready()
        self.wait_listening("main")
        self.windows.wait_for(lambda w: w["pid"] == self.shell.pid, timeout=30, what="the main window")
        view = self.view_of(page, "main")
        source = DragSource(self, "uris", [pathlib.Path(self.files[0]).as_uri()])
        self.drag_over(source, view, "main", lambda: self.html("main", "dragover"))
        self.pointer.release()
        drop = wait_until(lambda: self.html("main", "drop"), 10, "the page's own drop")[0]
        self.assertTrue(source.wait_event("end")["dropped"])
        # WebKit keeps a file drag's addresses from the page (no "Files", no text), but the
        # drop and its URI list are the page's.
        self.assertIn("text/uri-list", drop["types"])
        self.assertEqual([r["type"] for r in self.html("main")], ["dragenter", "dragover", "drop"])
        self.assertEqual(self.framework("main"), [])
        self.assertEqual(page.js("location.href"), self.origin() + "/app/inbox?d=main")
