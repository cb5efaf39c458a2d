// The shared record: the platform's user id and the refresh token of the shared session,
// stored as compact JSON text that every app of the platform reads and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolmi::shared_signin {

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;

  bool operator==(const SharedRecord&) const = default;
};

// Every byte an ASCII letter, digit or one of "+-./=_~"; true for the empty text.
bool refresh_token_charset_ok(std::string_view text);

// Version 1, a user id of 1 to 64 bytes [A-Za-z0-9_-], a refresh token of 16 to 4096
// bytes in the charset above.
bool shared_record_valid(const SharedRecord& record);

// A version 1 record stamped with now_ms(), when the two texts obey the rules.
std::optional<SharedRecord> make_shared_record(std::string_view user_id, std::string_view refresh_token);

// The one text this program writes: {"v":1,"user_id":"…","refresh_token":"…","updated_at":N}.
// It does not validate.
std::string shared_record_json(const SharedRecord& record);

// The tolerant reader (object or array form), then the validity rules; none for anything
// unreadable or invalid.
std::optional<SharedRecord> read_shared_record(std::string_view text);

}  // namespace kolmi::shared_signin
