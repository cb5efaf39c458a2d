#!/usr/bin/python3
"""A GTK 3 drag source for the e2e tests, run with Debian's /usr/bin/python3 (python3-gi).

    drag_source.py uris URI...    offers the addresses as text/uri-list
    drag_source.py text TEXT      offers plain text
    drag_source.py link URL       offers an address as text/uri-list and as text, as a browser does

A small window kept above the others, with one button that starts the drag on a press of
button 1. Prints JSON lines on standard output: {"event": "ready", "x", "y"} (the button's
middle in root coordinates) once the window is mapped, then "begin" when a drag starts and
"end" with "dropped" (true or false) and "failure" (GTK's reason, such as "user-cancelled")
when it ends.
"""

import json
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(event, **fields):
    print(json.dumps(dict(event=event, **fields)), flush=True)


def main(kind, items):
    window = Gtk.Window(title="drag source")
    window.set_keep_above(True)
    window.set_default_size(160, 80)
    window.move(8, 8)
    button = Gtk.Button(label="drag me")
    window.add(button)

    targets = Gtk.TargetList.new([])
    if kind in ("uris", "link"):
        targets.add_uri_targets(0)
    if kind in ("text", "link"):
        targets.add_text_targets(1)
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_set_target_list(targets)

    def data_get(widget, context, data, info, time):
        if info == 0:
            data.set_uris(items)
        else:
            data.set_text(items[0], -1)

    failure = {}

    def drag_end(widget, context):
        say("end", dropped=not failure, failure=failure.pop("result", None))

    def drag_failed(widget, context, result):
        failure["result"] = result.value_nick
        return False

    button.connect("button-press-event", lambda w, e: say("press", x=int(e.x_root), y=int(e.y_root)) or False)
    button.connect("drag-begin", lambda w, c: say("begin"))
    button.connect("drag-data-get", data_get)
    button.connect("drag-end", drag_end)
    button.connect("drag-failed", drag_failed)

    def mapped(widget, event):
        def report():
            _, x, y = button.get_window().get_origin()
            area = button.get_allocation()
            say("ready", x=x + area.x + area.width // 2, y=y + area.y + area.height // 2)
            return GLib.SOURCE_REMOVE
        # Once the first frame is drawn, the button has its place.
        GLib.idle_add(report)
        return False

    window.connect("map-event", mapped)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
