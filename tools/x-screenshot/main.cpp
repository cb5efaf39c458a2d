// Writes the whole screen of $DISPLAY to a PNG file: x-screenshot OUT.png
#include <gtk/gtk.h>

#include <cstdio>

#include "base/glib_handle.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x-screenshot OUT.png\n");
    return 2;
  }
  if (!gdk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "x-screenshot: cannot open display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  // GDK keeps ownership of the root window, but the pixbuf is a new reference that needs an owner,
  // or null if the capture fails.
  auto shot = kolmi::adopt(gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
  kolmi::GErrorSlot error;
  // A null shot skips the save and leaves error unset, so shot decides which message is printed.
  if (!shot || !gdk_pixbuf_save(shot.get(), argv[1], "png", error.out(), nullptr)) {
    std::fprintf(stderr, "x-screenshot: %s\n", shot ? error.message() : "the screen could not be read");
    return 1;
  }
  return 0;
}
