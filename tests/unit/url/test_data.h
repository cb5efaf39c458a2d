// Reading the shared conformance data and the build settings.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kolmi::url::testing {

// A JSON file of the shared test data, with lone UTF-16 surrogates read as U+FFFD, as the URL
// Standard's callers hand the parser scalar values.
nlohmann::json read_test_data(const std::string& file_name);

// The build settings of this build tree (build/kolmi-settings.json).
nlohmann::json read_build_settings();

}  // namespace kolmi::url::testing
