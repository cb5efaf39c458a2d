// The newest sign-out marker this process has acted on or recorded as known. Every
// store replaces the value by exchange; the sign-out check is the only reader.
#pragma once

#include <atomic>
#include <cstdint>

namespace kolmi::signin {

inline std::atomic<std::int64_t> last_seen_sign_out{0};

}  // namespace kolmi::signin
