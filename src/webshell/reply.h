// What a page command answers: a JSON value for the page, or an error text its promise is
// rejected with.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "base/expected.h"

namespace kolmi::webshell {

using Reply = kolmi::Expected<nlohmann::json, std::string>;

}  // namespace kolmi::webshell
