/*
 * One switch gives each failure kind its word, the other folds network failures into sign-in
 * failures.
 */
#include "shared_signin/signin_failure.h"

namespace kolmi::shared_signin {

std::string SigninFailure::text() const {
  switch (kind) {
    case Kind::Busy: return "busy";
    case Kind::Refused: return "refused";
    case Kind::NoVault: return "no-vault";
    case Kind::Other: return other;
  }
  // Reached only when kind holds none of the enumerators.
  return other;
}

SigninFailure signin_failure(NetFailure failure) {
  switch (failure) {
    case NetFailure::Refused: return SigninFailure::refused();
    case NetFailure::Unavailable: return SigninFailure::with_text("unavailable");
    case NetFailure::BadReply: return SigninFailure::with_text("bad-reply");
  }
  // A value not listed above counts as unavailable.
  return SigninFailure::with_text("unavailable");
}

}  // namespace kolmi::shared_signin
