// Drives the fake platform of the sandbox through its control port: script answers,
// read recorded requests.
#pragma once

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kolmi::shared_signin::testing {

// Holds the control address and the parsed sandbox description. Each operation is one blocking
// HTTP request, so its transfer has ended when the method returns.
class PlatformControl {
 public:
  // None outside the sandbox.
  static std::optional<PlatformControl> from_environment() {
    // The first variable is the base address that request paths are appended to, the second names
    // a JSON file with the hosts and ports.
    const char* control = std::getenv("KOLMI_TEST_CONTROL");
    const char* sandbox = std::getenv("KOLMI_TEST_SANDBOX");
    if (!control || !sandbox) return std::nullopt;
    std::ifstream in(sandbox);
    // With exceptions off, a missing or malformed file gives a discarded value, which ends as
    // "none", and the caller can skip its test.
    auto description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded()) return std::nullopt;
    return PlatformControl(control, description);
  }

  // The role must be in the description: on a const json object, operator[] with an absent key is
  // undefined behaviour. The same holds for port().
  std::string host(const std::string& role) const { return description_["hosts"][role].get<std::string>(); }
  int port(const std::string& role) const { return description_["ports"][role].get<int>(); }

  void reset() { call("POST", "/reset", "{}"); }

  void script(const std::string& path, const nlohmann::json& answers, const std::optional<std::string>& host = {}) {
    nlohmann::json entry = {{"path", path}, {"answers", answers}};
    // The member is left out when no host is given, not sent as null.
    if (host) entry["host"] = *host;
    call("POST", "/script", entry.dump());
  }

  std::vector<nlohmann::json> requests() {
    std::vector<nlohmann::json> records;
    // The reply holds one JSON record a line. Asking from 0 fetches the whole log, so a second
    // call returns the earlier records again.
    std::istringstream lines(call("GET", "/requests?since=0", ""));
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    }
    return records;
  }

  // The value of a recorded request's header, by name in any case.
  static std::optional<std::string> header(const nlohmann::json& record, const std::string& name) {
    for (const auto& pair : record["headers"]) {
      std::string key = pair[0].get<std::string>();
      // The lengths are compared first because strncasecmp looks at name.size() characters only
      // and would take "Accept-Language" for "Accept". With a repeated header the first one wins.
      if (key.size() == name.size() && strncasecmp(key.c_str(), name.c_str(), name.size()) == 0) {
        return pair[1].get<std::string>();
      }
    }
    return std::nullopt;
  }

 private:
  PlatformControl(std::string control, nlohmann::json description)
      : control_(std::move(control)), description_(std::move(description)) {}

  std::string call(const char* method, const std::string& path, const std::string& body) {
    std::string reply;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, (control_ + path).c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    // Keeps proxy variables in the environment from diverting requests to the control port.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    if (std::string(method) == "POST") curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // The plus turns the lambda into a plain function pointer, which a variadic call needs.
    // Returning fewer bytes than were offered would make curl abort the transfer.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
      static_cast<std::string*>(out)->append(data, size * count);
      return size * count;
    });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return reply;
  }

  std::string control_;
  nlohmann::json description_;
};

}  // namespace kolmi::shared_signin::testing
