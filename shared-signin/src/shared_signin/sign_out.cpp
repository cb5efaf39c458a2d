#include "shared_signin/sign_out.h"

#include <variant>

#include "shared_signin/marker.h"
#include "shared_signin/signin_api.h"

namespace kolmi::shared_signin {

Expected<bool, SignOutFailure> sign_out_everywhere(const SharedSignin& handle) {
  auto lock = acquire_device_lock(handle.dir, handle.lock_timeout);
  if (!lock) return Unexpected(SignOutFailure{SigninFailure::busy()});

  LoadedRecord loaded = load_shared_record(handle);
  const auto* failed = std::get_if<StoreFailure>(&loaded);
  // Duplicates hold no single token to send; removing them all still signs out.
  const bool duplicates = failed && failed->ambiguous;
  if (failed && !duplicates) return Unexpected(SignOutFailure{SigninFailure::no_vault()});
  const auto* record = std::get_if<SharedRecord>(&loaded);
  if (record) {
    // Whatever the platform answers, or whether it answers at all, the sign-out goes on.
    const nlohmann::json body = {{"everywhere", true}, {"refreshToken", record->refresh_token}};
    [[maybe_unused]] auto ignored = handle.client.post_json(signin_api_url("/api/auth/logout"), body);
  }
  if (!vault_forget(handle.vault)) return Unexpected(SignOutFailure{SigninFailure::no_vault()});

  // Without a greater marker the other apps never learn of this sign-out: not a success.
  const auto value = next_signed_out_at(read_signed_out_at(handle.dir), now_ms());
  if (!value || !write_signed_out_at(*lock, *value)) return Unexpected(SignOutFailure{SigninFailure::busy(), true});
  return record != nullptr || duplicates;
}

}  // namespace kolmi::shared_signin
