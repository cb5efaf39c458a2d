#include "signin/switches.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>

#include "shared_signin/shared_signin.h"
#include "shared_signin/sign_out.h"

namespace kolmi::signin {
namespace ss = shared_signin;

namespace {

void write_line(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
}

}  // namespace

std::optional<int> answer_signin_switches(std::span<char* const> arguments) {
  auto given = [&](std::string_view name) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const char* argument) { return argument && name == argument; });
  };
  const bool state = given(kStateSwitch);
  if (!state && !given(kSignOutSwitch)) return std::nullopt;

  const ss::SharedSignin handle = ss::make_shared_signin();
  if (state) {
    const bool signed_in = std::holds_alternative<ss::SharedRecord>(ss::load_shared_record(handle));
    write_line(stdout, signed_in ? "shared sign-in: signed in" : "shared sign-in: signed out");
    return 0;
  }
  auto signed_out = ss::sign_out_everywhere(handle);
  if (!signed_out) {
    write_line(stderr, "shared sign-in: sign-out failed (" + signed_out.error().failure.text() + ")");
    return 2;
  }
  write_line(stdout, *signed_out ? "shared sign-in: signed out (record removed)" : "shared sign-in: signed out (no record)");
  return 0;
}

}  // namespace kolmi::signin
