// The real Secret Service: run inside a private session bus with an unlocked keyring
// (tests/platform/linux/keyring_session).
#include "platform/linux/secret_service.hpp"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(SecretService, StoresReadsReplacesAndDeletesAnEntry) {
  const auto store = make_secret_service_store();
  ASSERT_EQ(store->read_secret("Tolvik/Google Calendar", "oauth").kind,
            SecretStore::Read::Kind::not_found);

  ASSERT_FALSE(store->write_secret("Tolvik/Google Calendar", "oauth", R"({"clientId":"a"})"));
  ASSERT_FALSE(store->write_secret("Tolvik/Google Calendar", "oauth", R"({"clientId":"b"})"));
  // Another user name is another entry.
  ASSERT_FALSE(store->write_secret("Tolvik/Google Calendar", "other", "x"));

  const SecretStore::Read read = store->read_secret("Tolvik/Google Calendar", "oauth");
  ASSERT_EQ(read.kind, SecretStore::Read::Kind::found) << read.error_code;
  EXPECT_EQ(read.secret, R"({"clientId":"b"})");

  EXPECT_FALSE(store->delete_secret("Tolvik/Google Calendar", "oauth"));
  EXPECT_EQ(store->read_secret("Tolvik/Google Calendar", "oauth").kind,
            SecretStore::Read::Kind::not_found);
  // Deleting what is not there is no failure.
  EXPECT_FALSE(store->delete_secret("Tolvik/Google Calendar", "oauth"));
  EXPECT_EQ(store->read_secret("Tolvik/Google Calendar", "other").secret, "x");
}

}  // namespace
}  // namespace tolvik
