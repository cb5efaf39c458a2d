// Why a sign-in operation failed, as the page, the log and the switches name it.
#pragma once

#include <string>

#include "shared_signin/http_client.h"

namespace kolmi::shared_signin {

struct SigninFailure {
  enum class Kind { Busy, Refused, NoVault, Other };

  Kind kind;
  std::string other;  // the text of an Other failure; empty for the rest

  static SigninFailure busy() { return {Kind::Busy, {}}; }
  static SigninFailure refused() { return {Kind::Refused, {}}; }
  static SigninFailure no_vault() { return {Kind::NoVault, {}}; }
  static SigninFailure with_text(std::string text) { return {Kind::Other, std::move(text)}; }

  // "busy", "refused", "no-vault", or the carried text.
  std::string text() const;

  bool operator==(const SigninFailure&) const = default;
};

// Refused stays Refused; Unavailable and BadReply carry "unavailable" and "bad-reply".
SigninFailure signin_failure(NetFailure failure);

}  // namespace kolmi::shared_signin
