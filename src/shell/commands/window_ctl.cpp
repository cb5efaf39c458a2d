#include "shell/commands/window_ctl.h"

#include "shell/commands/window_size.h"

namespace kolmi::shell {
namespace {

webshell::Reply answer(const webshell::Result& done) {
  if (!done) return kolmi::Unexpected(done.error());
  return nullptr;
}

webshell::Reply restore_to_size(const webshell::Window& window, WindowSize size) {
  // Leaving fullscreen or maximized may fail on a window that is in neither state; only
  // the size itself matters to the page.
  (void)window.set_fullscreen(false);
  (void)window.unmaximize();
  if (webshell::Result sized = window.set_inner_size(size.width, size.height); !sized) return answer(sized);
  (void)window.center();
  return nullptr;
}

webshell::Reply bring_to_front(const webshell::Window& window) {
  // A window that cannot be shown may still take the focus.
  (void)window.show();
  return answer(window.focus());
}

}  // namespace

webshell::Reply kolmi_window_ctl(const webshell::Window& window, std::string_view op, std::optional<double> width,
                              std::optional<double> height) {
  if (op == "size") return restore_to_size(window, clamped_window_size(width, height, kRestoredSizeRange));
  if (op == "close") return answer(window.close());
  if (op == "front") return bring_to_front(window);
  if (op == "framed") return answer(window.set_decorations(true));
  if (op == "frameless") return answer(window.set_decorations(false));
  if (op == "maximize") return answer(window.maximize());
  if (op == "fullscreen") return answer(window.set_fullscreen(true));
  return kolmi::Unexpected(std::string(kWindowCtlUnknownOp));
}

}  // namespace kolmi::shell
