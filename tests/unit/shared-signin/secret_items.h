// Items made in the session's Secret Service behind the library's back, as another
// program (or two writers that stored at once) would leave them.
#pragma once

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <string>

#include "base/glib_handle.h"
#include "shared_signin/vault.h"

namespace kolmi::shared_signin::testing {

// Plants items in the default collection of the session's Secret Service and counts the ones that
// match an entry. Both helpers build the same two attributes, "service" and "username", from the
// given ids, so what the first one creates the second one finds. The attribute tables borrow their
// strings and free none of them, so the ids must outlive the calls.
inline void create_item(const VaultIds& ids, const std::string& secret, bool with_target) {
  GErrorSlot error;
  GObjectPtr<SecretService> service(
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  // A failed assertion here returns from this helper only; the calling test runs on and is marked
  // as failed.
  ASSERT_TRUE(service) << error.message();
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  ASSERT_TRUE(collection) << error.message();
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(ids.service.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("username"), const_cast<char*>(ids.account.c_str()));
  if (with_target) g_hash_table_insert(attributes.get(), const_cast<char*>("target"), const_cast<char*>("default"));
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  // Without the replace flag, a second call with equal attributes adds a second item instead of
  // overwriting the first.
  GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), nullptr, attributes.get(), "other program", value,
                                                      SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
  // Released before the assertion, which would otherwise return early and leak the value.
  secret_value_unref(value);
  ASSERT_TRUE(item) << error.message();
}

// Items with the entry's service and username, in every collection.
inline int count_items(const VaultIds& ids) {
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(ids.service.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("username"), const_cast<char*>(ids.account.c_str()));
  GErrorSlot error;
  // The search leaves out "target", so items with and without it both count, and the flag asks for
  // every match instead of the first. No match gives a null list, whose length is 0.
  GList* found = secret_service_search_sync(nullptr, nullptr, attributes.get(), SECRET_SEARCH_ALL, nullptr, error.out());
  const int count = static_cast<int>(g_list_length(found));
  g_list_free_full(found, g_object_unref);
  return count;
}

}  // namespace kolmi::shared_signin::testing
