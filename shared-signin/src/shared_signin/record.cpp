#include "shared_signin/record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

#include "shared_signin/directory.h"

namespace kolmi::shared_signin {
namespace {

bool ascii_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool user_id_ok(std::string_view id) {
  return !id.empty() && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return ascii_alnum(c) || c == '_' || c == '-'; });
}

bool token_length_ok(std::string_view token) { return token.size() >= 16 && token.size() <= 4096; }

// Reads the record's JSON forms as events, which lets it refuse a known key given twice
// (a document tree would silently keep one of them).
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  enum Slot { kVersion, kUserId, kToken, kTime, kSkip };

  bool complete() const {
    if (form_ == Form::Array) return elements_ == 3 || elements_ == 4;
    return form_ == Form::Object && seen_[kVersion] && seen_[kUserId] && seen_[kToken];
  }
  SharedRecord take() { return std::move(record_); }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool number_integer(number_integer_t value) override { return integer(value >= 0, static_cast<std::uint64_t>(value), value); }
  bool number_unsigned(number_unsigned_t value) override {
    return integer(true, value, static_cast<std::int64_t>(std::min<std::uint64_t>(value, INT64_MAX)));
  }

  bool string(string_t& value) override {
    auto slot = claim();
    if (!slot) return false;
    if (*slot == kSkip) return true;
    if (*slot == kUserId) {
      record_.user_id = std::move(value);
    } else if (*slot == kToken) {
      record_.refresh_token = std::move(value);
    } else {
      return false;
    }
    return true;
  }

  bool start_object(std::size_t) override { return open(Form::Object); }
  bool start_array(std::size_t) override { return open(Form::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    static constexpr std::array<std::string_view, 4> kKeys = {"v", "user_id", "refresh_token", "updated_at"};
    auto found = std::find(kKeys.begin(), kKeys.end(), name);
    pending_ = found == kKeys.end() ? kSkip : static_cast<Slot>(found - kKeys.begin());
    if (pending_ == kSkip) return true;
    if (seen_[pending_]) return false;
    seen_[pending_] = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Form { None, Object, Array };

  // The field that a value at the top level fills; none when the value is not allowed.
  std::optional<Slot> claim() {
    if (depth_ == 0) return std::nullopt;
    if (depth_ > 1) return kSkip;
    if (form_ == Form::Object) return pending_;
    if (elements_ >= 4) return std::nullopt;
    return static_cast<Slot>(elements_++);
  }

  bool scalar() {
    auto slot = claim();
    return slot && *slot == kSkip;
  }

  bool integer(bool non_negative, std::uint64_t as_unsigned, std::int64_t as_signed) {
    auto slot = claim();
    if (!slot) return false;
    if (*slot == kSkip) return true;
    if (*slot == kVersion && non_negative && as_unsigned <= 255) {
      record_.v = static_cast<std::uint8_t>(as_unsigned);
      return true;
    }
    if (*slot == kTime && (!non_negative || as_unsigned <= static_cast<std::uint64_t>(INT64_MAX))) {
      record_.updated_at = as_signed;
      return true;
    }
    return false;
  }

  bool open(Form form) {
    if (depth_ == 0) {
      form_ = form;
    } else {
      auto slot = claim();
      if (!slot || *slot != kSkip) return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  Form form_ = Form::None;
  int depth_ = 0;
  Slot pending_ = kSkip;
  std::size_t elements_ = 0;
  std::array<bool, 4> seen_{};
  SharedRecord record_{0, {}, {}, 0};
};

}  // namespace

bool refresh_token_charset_ok(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '_' || c == '~';
  });
}

bool shared_record_valid(const SharedRecord& record) {
  return record.v == 1 && user_id_ok(record.user_id) && token_length_ok(record.refresh_token) &&
         refresh_token_charset_ok(record.refresh_token);
}

std::optional<SharedRecord> make_shared_record(std::string_view user_id, std::string_view refresh_token) {
  if (!user_id_ok(user_id) || !token_length_ok(refresh_token) || !refresh_token_charset_ok(refresh_token)) {
    return std::nullopt;
  }
  return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string shared_record_json(const SharedRecord& record) {
  nlohmann::ordered_json object;
  object["v"] = record.v;
  object["user_id"] = record.user_id;
  object["refresh_token"] = record.refresh_token;
  object["updated_at"] = record.updated_at;
  // Replacing bytes that are not UTF-8 keeps the writer total; valid records have none.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SharedRecord> read_shared_record(std::string_view text) {
  // JSON allows only space, tab, line feed and carriage return around the value. The
  // parser would also skip a byte-order mark and stop at a NUL byte as if the text ended.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  RecordReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader) || !reader.complete()) return std::nullopt;
  SharedRecord record = reader.take();
  if (!shared_record_valid(record)) return std::nullopt;
  return record;
}

}  // namespace kolmi::shared_signin
