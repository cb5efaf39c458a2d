// The shared record's entry in the freedesktop Secret Service. Every app of the platform
// finds the same item by the same attributes, so they and the lookup rule are fixed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/expected.h"
#include "shared_signin/record.h"

namespace kolmi::shared_signin {

struct VaultIds {
  VaultIds();  // the platform's service identifier and the account "shared"
  VaultIds(std::string service, std::string account);

  std::string service;
  std::string account;
};

struct StoreFailure {
  std::string text;
  // Two or more items carry all three attributes, as two writers that stored at once
  // leave them: a store or a forget replaces them all.
  bool ambiguous = false;
};

// The coordinates of one item: attributes service, username and target "default". Each
// call opens its own connection to the Secret Service; nothing is kept between calls.
// Error texts come from the Secret Service or describe the failure; they never hold
// the secret.
class VaultEntry {
 public:
  const std::string& service() const { return service_; }
  const std::string& account() const { return account_; }
  const std::string& target() const { return target_; }

  // Each operation gives up after kSecretServiceTimeout, unless it is waiting for the
  // user's answer to an unlock prompt; a stuck service is then a failure like any other.
  //
  // The item's secret as UTF-8 text, or none when there is no item; two items are a failure.
  Expected<std::optional<std::string>, StoreFailure> secret() const;
  // Leaves one item with all three attributes holding the text (duplicates deleted), or
  // replaces the one item the fallback finds, or creates the item in the default collection.
  Expected<void, std::string> set_secret(std::string_view text) const;
  // Deletes every item with all three attributes, else the one the fallback finds; no
  // item is success.
  Expected<void, std::string> remove() const;

 private:
  friend Expected<VaultEntry, std::string> open_vault_entry(const VaultIds& ids);
  VaultEntry(std::string service, std::string account);

  std::string service_;
  std::string account_;
  std::string target_;
};

// Builds the entry without talking to any service yet.
Expected<VaultEntry, std::string> open_vault_entry(const VaultIds& ids);

struct NoRecord {
  bool operator==(const NoRecord&) const = default;
};
// A valid record; no record (none stored, unreadable or invalid); or the store failed.
using LoadedRecord = std::variant<SharedRecord, NoRecord, StoreFailure>;

// Reads and checks the stored text; never repairs or deletes what it finds.
LoadedRecord load_shared_record(const VaultIds& ids);
Expected<void, std::string> vault_store(const VaultIds& ids, std::string_view text);
Expected<void, std::string> vault_forget(const VaultIds& ids);

}  // namespace kolmi::shared_signin
