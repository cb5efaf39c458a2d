#include "shell/update/update_progress.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace kolmi::shell {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double share = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(share, 100.0));
}

std::string progress_payload(const UpdateProgress& progress) {
  nlohmann::ordered_json payload;
  payload["received"] = progress.received;
  payload["total"] = progress.total;
  payload["percent"] = progress.percent;
  return payload.dump();
}

}  // namespace kolmi::shell
