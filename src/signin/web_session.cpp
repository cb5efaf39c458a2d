#include "signin/web_session.h"

#include <utility>

#include "base/answer_on_drop.h"

namespace kolmi::signin {
namespace {

// Reports false when dropped unanswered, as when the event loop ends with the work queued.
struct NotRequested {
  void operator()(webshell::UniqueFunction<void(bool)> report) const { report(false); }
};
using LoadReport = AnswerOnDrop<webshell::UniqueFunction<void(bool)>, NotRequested>;

}  // namespace

void clear_data_then_load(const webshell::Window& window, std::optional<std::string> address,
                          webshell::UniqueFunction<void(bool)> loaded) {
  window.clear_browsing_data(
      [window, address = std::move(address), report = LoadReport(std::move(loaded))](webshell::Result) mutable {
        const bool requested = address && window.navigate(*address).has_value();
        (*report.take())(requested);
      });
}

}  // namespace kolmi::signin
