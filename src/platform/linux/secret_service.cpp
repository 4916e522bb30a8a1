/*
 * Reads, stores and deletes passwords through libsecret's synchronous password calls. Every entry
 * is keyed by one schema with two string attributes, target and user. Each method copies its views
 * into std::string so libsecret gets NUL-terminated text. take_error_code turns a GError into an
 * integer code and frees it. make_secret_service_store hands the store out behind the SecretStore
 * interface.
 */
#include "platform/linux/secret_service.hpp"

#include <libsecret/secret.h>

#include <string>

#include "records/secret_text.hpp"

namespace tolvik {
namespace {

// Built once as a function-local static, so the same schema pointer is used for lookup, store and
// clear, and entries written by one are found by the others; the attribute list ends with a null
// name.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {"app.tolvik.desktop.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Takes the error over; its code, or 0 for an error without one.
int take_error_code(GError* error) {
  const int code = error ? error->code : 0;
  if (error) g_error_free(error);
  return code;
}

class SecretServiceStore final : public SecretStore {
 public:
  Read read_secret(std::string_view target, std::string_view user) override {
    // A string_view need not end in NUL, so both are copied before their c_str is passed on.
    const std::string target_text(target), user_text(user);
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(credential_schema(), nullptr, &error, "target",
                                    target_text.c_str(), "user", user_text.c_str(), nullptr);
    Read read;
    // The error is checked first, so a failed lookup is reported as failed even if text came back;
    // a null result without an error means no entry matches.
    if (error) {
      read.kind = Read::Kind::failed;
      read.error_code = take_error_code(error);
    } else if (!secret) {
      read.kind = Read::Kind::not_found;
    } else {
      read.kind = Read::Kind::found;
      read.secret = secret;
    }
    // The looked-up text is released in every branch where libsecret returned one.
    if (secret) secret_password_free(secret);
    return read;
  }

  std::optional<int> write_secret(std::string_view target, std::string_view user,
                                  std::string_view secret) override {
    const std::string target_text(target), user_text(user);
    const SecretText secret_text(secret);
    GError* error = nullptr;
    // The target text serves as the item's label, and the item goes into the default collection.
    const gboolean stored = secret_password_store_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, target_text.c_str(), secret_text.c_str(),
        nullptr, &error, "target", target_text.c_str(), "user", user_text.c_str(), nullptr);
    // A failure without a GError reports code 0, because take_error_code(nullptr) returns 0.
    if (!stored || error) return take_error_code(error);
    return std::nullopt;
  }

  std::optional<int> delete_secret(std::string_view target, std::string_view user) override {
    const std::string target_text(target), user_text(user);
    GError* error = nullptr;
    // FALSE without an error: there was nothing to remove.
    (void)secret_password_clear_sync(credential_schema(), nullptr, &error, "target",
                                     target_text.c_str(), "user", user_text.c_str(), nullptr);
    // Only a GError counts as failure, so deleting an entry that never existed returns nullopt.
    if (error) return take_error_code(error);
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_service_store() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace tolvik
