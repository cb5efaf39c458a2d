// Describes this application to the framework layer.
#pragma once

#include "config/app_context.h"
#include "webshell/app.h"

namespace kolmi::shell {

// The framework holds the context from here on, for the life of the application.
webshell::AppSettings app_settings(config::AppContext context);

}  // namespace kolmi::shell
