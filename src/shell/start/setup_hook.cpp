#include "shell/start/setup_hook.h"

#include <memory>

#include "shell/update/update_slot.h"

namespace kolmi::shell {

kolmi::Expected<void, std::string> setup_hook(webshell::App& app, const ShellStart& start) {
  // An update state registered before stays as it is.
  (void)app.manage(std::make_shared<UpdateSlot>());
  return setup_main_window(app, start);
}

}  // namespace kolmi::shell
