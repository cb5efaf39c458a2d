// The one download state the update commands share, behind a lock that a fault poisons.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "shell/update/update_files.h"

namespace kolmi::shell {

struct UpdateSlotData {
  std::shared_ptr<const DownloadFile> file;   // the download file of the last begin, held
  std::uint64_t total = 0;                    // the announced size; 0 when none was announced
  std::uint64_t received = 0;                 // bytes appended since the last begin
};

class UpdateSlot {
 public:
  // Runs `work` on the data while holding the lock. Nothing when the lock is poisoned.
  // An exception that leaves `work` poisons the lock for good: the data may be half
  // changed, so no later command may trust it.
  template <class Work>
  auto with_data(Work&& work) -> std::optional<std::invoke_result_t<Work, UpdateSlotData&>> {
    std::lock_guard hold(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      return work(data_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  UpdateSlotData data_;
};

}  // namespace kolmi::shell
