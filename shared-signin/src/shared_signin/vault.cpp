/*
 * Reads, stores and deletes one secret through libsecret. load_shared_record, vault_store and
 * vault_forget first build a checked VaultEntry; its operations then connect, search with
 * find_items and act on the matches, under one SecretDeadline per operation. find_items also
 * reports which of its two searches matched, and that decides how several matches are treated:
 * with all three attributes they are duplicates that a store or a removal clears, from the
 * fallback they are an error. Errors travel up as text inside Unexpected.
 */
#include "shared_signin/vault.h"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

#include "base/glib_handle.h"
#include "base/text.h"
#include "kolmi/build_settings.h"
#include "shared_signin/secret_deadline.h"

namespace kolmi::shared_signin {
namespace {

// What this library writes into the item besides the three lookup attributes.
constexpr const char* kApplication = "kolmi-shared-signin";
constexpr const char* kLabelNote = " (kolmi-shared-signin 1)";
constexpr const char* kTarget = "default";

// Frees the list nodes and drops the one reference that each node holds.
struct ItemListDeleter {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct SecretValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;
using Items = std::vector<GObjectPtr<SecretItem>>;

// A message that GLib filled in wins over the fallback text. Callers that have already tested the
// error pass an empty fallback, which is then not used.
std::string failure(const GErrorSlot& error, const char* otherwise) {
  return error ? std::string(error.message()) : std::string(otherwise);
}

// Names and values are copied into the table, which frees the copies itself, so the strings passed
// in need to live only for this call.
GHashTablePtr attributes(std::initializer_list<std::pair<const char*, const std::string*>> entries) {
  GHashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  for (auto& [name, value] : entries) g_hash_table_insert(table.get(), g_strdup(name), g_strdup(value->c_str()));
  return table;
}

// Takes over the list together with its references. Each item gets a second reference before the
// list's deleter drops the first, so it survives the list with one reference held by the vector.
Items take_items(GList* list) {
  ItemList owned(list);
  Items items;
  for (GList* node = owned.get(); node; node = node->next) items.push_back(retain(SECRET_ITEM(node->data)));
  return items;
}

// A connection of its own: the process-wide proxy would outlive the service it talks to.
// The encrypted session is opened by libsecret when a secret first crosses the bus, so
// a lookup that finds nothing and a deletion never pay for its key exchange.
Expected<GObjectPtr<SecretService>, std::string> connect(SecretDeadline& deadline) {
  GErrorSlot error;
  SecretService* service =
      secret_service_open_sync(prompt_watching_service_type(), nullptr, SECRET_SERVICE_NONE, deadline.cancellable(), error.out());
  if (!service) return Unexpected(failure(error, "the Secret Service is not available"));
  deadline.watch_prompts(service);
  return adopt(service);
}

Expected<GObjectPtr<SecretCollection>, std::string> default_collection(SecretService* service, GCancellable* cancellable) {
  GErrorSlot error;
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, cancellable, error.out());
  // The error is tested, not the pointer: null without an error means that no collection has the
  // default alias. That null is passed on as a success, and callers must check for it.
  if (error) return Unexpected(failure(error, ""));
  return adopt(collection);
}

struct Found {
  Items items;
  // Found by all three attributes; the fallback may find other programs' items.
  bool all_three = false;
};

// All three attributes in every collection; else service and username alone in the
// default collection, which also finds an item another program stored without a target.
Expected<Found, std::string> find_items(SecretService* service, const VaultEntry& entry, SecretSearchFlags flags,
                                        GCancellable* cancellable) {
  // Without the ALL flag a search stops at the first match, and duplicates would go unnoticed.
  // UNLOCK makes the search try to unlock matching items that are locked.
  const auto search_flags = static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
  {
    auto all = attributes({{"service", &entry.service()}, {"username", &entry.account()}, {"target", &entry.target()}});
    GErrorSlot error;
    GList* found = secret_service_search_sync(service, nullptr, all.get(), search_flags, cancellable, error.out());
    if (error) return Unexpected(failure(error, ""));
    // The list is null when nothing matched, so the wider search below runs only if no item
    // carries all three attributes.
    if (found) return Found{take_items(found), true};
  }
  auto collection = default_collection(service, cancellable);
  if (!collection) return Unexpected(collection.error());
  // No default collection counts as no match, not as a failure: a read then finds no record and a
  // removal succeeds, while set_secret looks the collection up again and reports it missing.
  if (!*collection) return Found{};
  auto two = attributes({{"service", &entry.service()}, {"username", &entry.account()}});
  GErrorSlot error;
  GList* found =
      secret_collection_search_sync(collection->get(), nullptr, two.get(), search_flags, cancellable, error.out());
  if (error) return Unexpected(failure(error, ""));
  return Found{take_items(found), false};
}

constexpr const char* kAmbiguous = "more than one item in the secret store matches the shared sign-in entry";

Expected<void, std::string> unlock(SecretService* service, gpointer object, GCancellable* cancellable) {
  // A one-node list on the stack is enough, since the call only borrows it. The list that comes
  // back in unlocked is the caller's to free, and the owner below does that on every path.
  GList objects{object, nullptr, nullptr};
  GList* unlocked = nullptr;
  GErrorSlot error;
  secret_service_unlock_sync(service, &objects, cancellable, &unlocked, error.out());
  ItemList owned(unlocked);
  if (error) return Unexpected(failure(error, ""));
  // The call can succeed and unlock nothing, for example when the user dismisses the prompt.
  if (!owned) return Unexpected(std::string("the secret store stayed locked"));
  return {};
}

Expected<void, std::string> delete_item(SecretItem* item, GCancellable* cancellable) {
  GErrorSlot error;
  if (!secret_item_delete_sync(item, cancellable, error.out())) {
    return Unexpected(failure(error, "the secret could not be deleted"));
  }
  return {};
}

}  // namespace

VaultIds::VaultIds() : service(build::signin_service), account("shared") {}
VaultIds::VaultIds(std::string service, std::string account) : service(std::move(service)), account(std::move(account)) {}

// Private, with open_vault_entry as a friend, so that new entries pass its check for an empty
// service or account.
VaultEntry::VaultEntry(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)), target_(kTarget) {}

Expected<VaultEntry, std::string> open_vault_entry(const VaultIds& ids) {
  if (ids.service.empty() || ids.account.empty()) {
    return Unexpected(std::string("the secret-store entry needs a service and an account"));
  }
  return VaultEntry(ids.service, ids.account);
}

Expected<std::optional<std::string>, StoreFailure> VaultEntry::secret() const {
  // One deadline spans connecting, searching and loading, so the steps share a single time limit.
  // It is declared first and therefore destroyed last, after the service and the items that were
  // used with its cancellable.
  SecretDeadline deadline;
  auto service = connect(deadline);
  if (!service) return Unexpected(StoreFailure{service.error()});
  auto found = find_items(service->get(), *this, SECRET_SEARCH_LOAD_SECRETS, deadline.cancellable());
  if (!found) return Unexpected(StoreFailure{found.error()});
  const Items& items = found->items;
  if (items.empty()) return std::optional<std::string>();
  // The flag is set only when the matches carry all three attributes. sign_out_everywhere relies
  // on it: flagged duplicates let the sign-out go on, while several fallback matches stop it.
  if (items.size() > 1) return Unexpected(StoreFailure{kAmbiguous, found->all_three});
  SecretItem* item = items.front().get();
  SecretValuePtr value(secret_item_get_secret(item));
  // The search was asked to load secrets, but an item can still arrive without one, so a load is
  // tried for this item alone.
  if (!value) {
    GErrorSlot error;
    if (!secret_item_load_secret_sync(item, deadline.cancellable(), error.out())) {
      return Unexpected(StoreFailure{failure(error, "the secret could not be read")});
    }
    value.reset(secret_item_get_secret(item));
  }
  if (!value) return Unexpected(StoreFailure{"the shared sign-in entry is locked"});
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // Built from pointer and length, so a NUL byte inside the secret does not cut the text short; a
  // null pointer gives an empty text.
  std::string text(bytes ? bytes : "", bytes ? length : 0);
  // The content type says text, but the bytes are whatever another program stored.
  if (!is_valid_utf8(text)) return Unexpected(StoreFailure{"the stored secret is not UTF-8 text"});
  return std::optional<std::string>(std::move(text));
}

// Two writers that stored at once leave two items with all three attributes; the store
// keeps one of them with the new text and deletes the others. Items that only the
// fallback finds may be other programs' and are never taken for duplicates.
Expected<void, std::string> VaultEntry::set_secret(std::string_view text) const {
  SecretDeadline deadline;
  GCancellable* cancellable = deadline.cancellable();
  auto service = connect(deadline);
  if (!service) return Unexpected(service.error());
  auto found = find_items(service->get(), *this, SECRET_SEARCH_NONE, cancellable);
  if (!found) return Unexpected(found.error());
  const Items& items = found->items;
  if (items.size() > 1 && !found->all_three) return Unexpected(std::string(kAmbiguous));
  // The length is passed explicitly because a string_view need not end in a NUL byte.
  SecretValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  GErrorSlot error;
  if (!items.empty()) {
    // With three matches, items 1 and 2 are deleted and item 0 takes the new text. A failed
    // deletion returns before item 0 is touched.
    for (std::size_t i = 1; i < items.size(); ++i) {
      if (auto deleted = delete_item(items[i].get(), cancellable); !deleted) return deleted;
    }
    // Only the secret changes. An item that the fallback found keeps its attributes, so later
    // calls reach it through the fallback again.
    if (!secret_item_set_secret_sync(items.front().get(), value.get(), cancellable, error.out())) {
      return Unexpected(failure(error, "the secret could not be stored"));
    }
    return {};
  }
  auto collection = default_collection(service->get(), cancellable);
  if (!collection) return Unexpected(collection.error());
  if (!*collection) return Unexpected(std::string("the Secret Service has no default collection"));
  if (secret_collection_get_locked(collection->get())) {
    if (auto unlocked = unlock(service->get(), collection->get(), cancellable); !unlocked) return unlocked;
  }
  const std::string application = kApplication;
  auto all = attributes({{"service", &service_}, {"username", &account_}, {"target", &target_}, {"application", &application}});
  // For the account shared and a service named svc this gives "shared@svc:default
  // (kolmi-shared-signin 1)".
  const std::string label = account_ + "@" + service_ + ":" + target_ + kLabelNote;
  GObjectPtr<SecretItem> created(secret_item_create_sync(collection->get(), nullptr, all.get(), label.c_str(), value.get(),
                                                         SECRET_ITEM_CREATE_NONE, cancellable, error.out()));
  if (!created) return Unexpected(failure(error, "the secret could not be stored"));
  return {};
}

// Every item with all three attributes goes, so a sign-out also clears duplicates.
Expected<void, std::string> VaultEntry::remove() const {
  SecretDeadline deadline;
  auto service = connect(deadline);
  if (!service) return Unexpected(service.error());
  auto found = find_items(service->get(), *this, SECRET_SEARCH_NONE, deadline.cancellable());
  if (!found) return Unexpected(found.error());
  if (found->items.size() > 1 && !found->all_three) return Unexpected(std::string(kAmbiguous));
  // The first failed deletion ends the loop, and items already deleted stay deleted. A repeated
  // call searches afresh and meets only what is left.
  for (const auto& item : found->items) {
    if (auto deleted = delete_item(item.get(), deadline.cancellable()); !deleted) return deleted;
  }
  return {};
}

LoadedRecord load_shared_record(const VaultIds& ids) {
  auto entry = open_vault_entry(ids);
  if (!entry) return StoreFailure{entry.error()};
  auto text = entry->secret();
  // The whole StoreFailure is passed on, not just its text, so the ambiguous flag reaches the
  // caller.
  if (!text) return text.error();
  if (!*text) return NoRecord{};
  // Stored text that is not a valid record gives the same answer as an empty store, so callers
  // cannot tell the two apart here.
  if (auto record = read_shared_record(**text)) return *record;
  return NoRecord{};
}

Expected<void, std::string> vault_store(const VaultIds& ids, std::string_view text) {
  auto entry = open_vault_entry(ids);
  if (!entry) return Unexpected(entry.error());
  return entry->set_secret(text);
}

Expected<void, std::string> vault_forget(const VaultIds& ids) {
  auto entry = open_vault_entry(ids);
  if (!entry) return Unexpected(entry.error());
  return entry->remove();
}

}  // namespace kolmi::shared_signin
