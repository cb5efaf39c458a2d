// What a command body answers: a JSON value for the page, or an error text it rejects with.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "base/expected.h"

namespace kolmi::shell {

using CommandReply = kolmi::Expected<nlohmann::json, std::string>;

}  // namespace kolmi::shell
