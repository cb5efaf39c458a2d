// The hook that admits or refuses each page command before anything runs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kolmi::webshell {

// One per web view, so an implementation may keep what it learnt of that web view's page.
class PageAdmission {
 public:
  virtual ~PageAdmission() = default;
  virtual bool admit(std::string_view command, std::string_view window_label, std::string_view webview_label,
                     std::string_view page_address) = 0;
};

using AdmissionFactory = std::function<std::unique_ptr<PageAdmission>()>;

}  // namespace kolmi::webshell
