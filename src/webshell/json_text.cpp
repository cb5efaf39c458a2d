#include "webshell/json_text.h"

#include <simdjson.h>

namespace kolmi::webshell {
namespace {

// The fast reader refuses whatever it cannot give exactly as nlohmann's reader would
// (integers beyond 64 bits, lone surrogates, a byte order mark); those texts take the
// slow path, so both paths answer alike.
class FastReader {
 public:
  std::optional<nlohmann::json> read(std::string_view text) {
    saw_zero_integer_ = false;
    too_deep_ = false;
    simdjson::dom::element root;
    const bool parsed = parser_.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS;
    std::optional<nlohmann::json> value;
    if (parsed) value = convert(root, 0);
    if (too_deep_) value.reset();
    // The parser keeps its buffers for the next text, but not those of a rare huge one.
    if (parser_.capacity() > kKeptCapacity) parser_ = simdjson::dom::parser();
    if (!value) return std::nullopt;
    // A zero integer may have been written "-0", which nlohmann keeps as a signed integer.
    if (saw_zero_integer_ && text.find("-0") != std::string_view::npos) return std::nullopt;
    return value;
  }

 private:
  static constexpr std::size_t kKeptCapacity = 4 << 20;

  // `nesting`: how many arrays and objects enclose `element`. The parser's own depth
  // limit counts objects its own way, so the limit of both paths is applied here.
  nlohmann::json convert(simdjson::dom::element element, int nesting) {
    switch (element.type()) {
      case simdjson::dom::element_type::OBJECT: {
        if (too_deep(nesting)) return nullptr;
        nlohmann::json object = nlohmann::json::object();
        for (simdjson::dom::key_value_pair field : simdjson::dom::object(element)) {
          object[std::string(field.key)] = convert(field.value, nesting + 1);
          if (too_deep_) return nullptr;
        }
        return object;
      }
      case simdjson::dom::element_type::ARRAY: {
        if (too_deep(nesting)) return nullptr;
        nlohmann::json array = nlohmann::json::array();
        for (simdjson::dom::element item : simdjson::dom::array(element)) {
          array.push_back(convert(item, nesting + 1));
          if (too_deep_) return nullptr;
        }
        return array;
      }
      case simdjson::dom::element_type::STRING: return std::string(std::string_view(element));
      case simdjson::dom::element_type::INT64: {
        const std::int64_t number = std::int64_t(element);
        if (number < 0) return number;
        saw_zero_integer_ = saw_zero_integer_ || number == 0;
        return static_cast<std::uint64_t>(number);
      }
      case simdjson::dom::element_type::UINT64: return std::uint64_t(element);
      case simdjson::dom::element_type::DOUBLE: return double(element);
      case simdjson::dom::element_type::BOOL: return bool(element);
      case simdjson::dom::element_type::NULL_VALUE: return nullptr;
    }
    return nullptr;
  }

  bool too_deep(int nesting) {
    too_deep_ = too_deep_ || nesting >= kMaxPageJsonNesting;
    return too_deep_;
  }

  simdjson::dom::parser parser_;
  bool saw_zero_integer_ = false;
  bool too_deep_ = false;
};

// nlohmann's reader with the same nesting limit: an array or object that starts inside
// kMaxPageJsonNesting others refuses the whole text (and is not built).
nlohmann::json parse_with_nesting_limit(std::string_view text, bool& too_deep) {
  return nlohmann::json::parse(
      text,
      [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kMaxPageJsonNesting) too_deep = true;
        return !too_deep;
      },
      false);
}

std::optional<nlohmann::json> parse_slowly(std::string_view text) {
  bool too_deep = false;
  nlohmann::json parsed = parse_with_nesting_limit(text, too_deep);
  if (parsed.is_discarded() && !too_deep) {
    if (std::optional<std::string> repaired = with_lone_surrogates_replaced(text)) {
      parsed = parse_with_nesting_limit(*repaired, too_deep);
    }
  }
  if (parsed.is_discarded() || too_deep) return std::nullopt;
  return parsed;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
long escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> with_lone_surrogates_replaced(std::string_view json) {
  std::string repaired;
  bool changed = false;
  bool in_string = false;
  std::size_t copied = 0;  // json[copied..] is not in `repaired` yet
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    const long unit = escaped_unit(json, i);
    if (unit < 0) {
      ++i;  // another escape: skip the escaped character
      continue;
    }
    if (is_high(unit) && is_low(escaped_unit(json, i + 6))) {
      i += 11;  // a pair: both escapes stay
      continue;
    }
    if (is_high(unit) || is_low(unit)) {
      repaired.append(json.substr(copied, i - copied)).append("\\ufffd");
      copied = i + 6;
      changed = true;
    }
    i += 5;
  }
  if (!changed) return std::nullopt;
  repaired.append(json.substr(copied));
  return repaired;
}

std::optional<nlohmann::json> parse_page_json(std::string_view text) {
  static thread_local FastReader reader;
  if (std::optional<nlohmann::json> value = reader.read(text)) return value;
  return parse_slowly(text);
}

}  // namespace kolmi::webshell
