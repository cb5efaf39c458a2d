// The sign-out marker: the time of the latest sign-out everywhere, grown by each one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "shared_signin/device_lock.h"
#include "shared_signin/directory.h"

namespace kolmi::shared_signin {

// Larger files are not a marker; nothing legitimate comes near this size.
inline constexpr std::size_t kMarkerMaxBytes = 64 * 1024;

// The marker's value, or 0 when it is missing, unreadable or not a number. Never writes.
std::int64_t read_signed_out_at(const SigninDir& dir);

// The reader's rule for the file's text.
std::int64_t parse_signed_out_at(std::string_view text);

// The text a writer puts into the file: the decimal value and a line feed.
std::string signed_out_at_text(std::int64_t value);

// What a sign-out writes over `previous`: the clock, or one more than `previous` when that
// is later, so every sign-out leaves a greater value. None after the largest value: no
// sign-out can be announced over it.
std::optional<std::int64_t> next_signed_out_at(std::int64_t previous, std::int64_t now);

// Writes the marker into the locked directory through a temporary file and a rename, so
// a reader sees the old text or the whole new one, and a crash never leaves it empty.
// Every marker write holds the device lock, so the temporary files of writers that died
// (".signed-out-at.<pid>.<n>", from this or any other process) are removed first. The
// error is the operating system's text.
Expected<void, std::string> write_signed_out_at(const DeviceLock& lock, std::int64_t value);

}  // namespace kolmi::shared_signin
