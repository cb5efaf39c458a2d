// The payload of the "kolmi://update-progress" page event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kolmi::shell {

inline constexpr const char* kUpdateProgressEvent = "kolmi://update-progress";

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;  // -1 when no total was announced
};

// Sends the event to every listening page; failures are the sender's to ignore.
using ProgressSink = std::function<void(const UpdateProgress&)>;

// The share received, rounded half away from zero and capped at 100; -1 without a total.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);

// Compact JSON with the keys in the order received, total, percent.
std::string progress_payload(const UpdateProgress& progress);

}  // namespace kolmi::shell
