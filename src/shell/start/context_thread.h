// Builds the application context on a thread of its own with an 8 MiB stack, joined at once.
#pragma once

#include <string>

#include "base/expected.h"
#include "config/app_context.h"

namespace kolmi::shell {

struct ContextFailure {
  enum class Kind { ThreadNotStarted, BuildFailed };
  Kind kind;
  std::string message;
};

kolmi::Expected<config::AppContext, ContextFailure> build_context_on_thread(config::EmbeddedAssets assets);

}  // namespace kolmi::shell
