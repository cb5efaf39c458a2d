/*
 * Loads JSON for the URL tests from paths fixed at compile time, throwing if a file cannot be
 * opened. Test data pass through a rewrite of the raw text before parsing, because the JSON parser
 * rejects unpaired surrogate escapes; build settings are parsed as they are.
 */
#include "test_data.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kolmi::url::testing {

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The code unit of a "\uXXXX" escape at text[i], or -1.
long escape_unit(const std::string& text, std::size_t i) {
  // The length is checked first, so an index near or past the end gives -1 and is never read.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    if (!is_hex(text[k])) return -1;
  }
  return std::stol(text.substr(i + 2, 4), nullptr, 16);
}

// Backslashes appear only inside JSON strings, so a scan of escapes needs no string tracking.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    const long unit = escape_unit(text, i);
    if (unit < 0) {
      // Both characters go together, so the second backslash of an escaped backslash is not taken
      // for the start of a new escape.
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const long next = high ? escape_unit(text, i + 6) : -1;
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

}  // namespace

nlohmann::json read_test_data(const std::string& file_name) {
  return nlohmann::json::parse(replace_lone_surrogates(read_file(std::string(KOLMI_TESTDATA_DIR) + "/" + file_name)));
}

nlohmann::json read_build_settings() { return nlohmann::json::parse(read_file(KOLMI_SETTINGS_JSON)); }

}  // namespace kolmi::url::testing
