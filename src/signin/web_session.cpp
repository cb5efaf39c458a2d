#include "signin/web_session.h"

#include <utility>

namespace kolmi::signin {
namespace {

// Reports false when dropped unanswered, as when the event loop ends with the work queued.
class LoadReport {
 public:
  explicit LoadReport(webshell::UniqueFunction<void(bool)> report) : report_(std::move(report)) {}
  LoadReport(LoadReport&& other) noexcept : report_(std::move(other.report_)), pending_(std::exchange(other.pending_, false)) {}
  LoadReport(const LoadReport&) = delete;
  LoadReport& operator=(const LoadReport&) = delete;
  LoadReport& operator=(LoadReport&&) = delete;
  ~LoadReport() { send(false); }

  void send(bool requested) {
    if (std::exchange(pending_, false)) report_(requested);
  }

 private:
  webshell::UniqueFunction<void(bool)> report_;
  bool pending_ = true;
};

}  // namespace

void clear_data_then_load(const webshell::Window& window, std::optional<std::string> address,
                          webshell::UniqueFunction<void(bool)> loaded) {
  window.clear_browsing_data(
      [window, address = std::move(address), report = LoadReport(std::move(loaded))](webshell::Result) mutable {
        report.send(address && window.navigate(*address).has_value());
      });
}

}  // namespace kolmi::signin
