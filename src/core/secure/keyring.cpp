#include "core/secure/keyring.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace korvallin {
namespace {

constexpr const char* kAttribute = "application";
constexpr const char* kApplicationId = "com.korvallin.app";
constexpr const char* kLabel = "Korvallin local data protection key";

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretFree {
  // secret_password_free wipes the text before freeing it.
  void operator()(gchar* p) const { secret_password_free(p); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

const SecretSchema& key_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.korvallin.app.DataKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

// The places GLib looks for the session bus, minus its X11 autolaunch, which can stall for
// seconds or start a stray bus where none runs (CI, ssh sessions).
bool session_bus_configured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  return runtime_dir != nullptr && *runtime_dir != '\0' &&
         std::filesystem::is_socket(std::filesystem::path(runtime_dir) / "bus", ignored);
}

}  // namespace

KeyringLookup lookup_keyring_key() {
  if (!session_bus_configured()) return {};
  GError* raw_error = nullptr;
  const SecretPtr secret(secret_password_lookup_sync(&key_schema(), nullptr, &raw_error, kAttribute,
                                                     kApplicationId, nullptr));
  const ErrorPtr error(raw_error);
  if (error) return {};
  if (!secret) return {.answered = true, .key = std::nullopt};
  std::optional<DataKey> key = DataKey::from_hex(secret.get());
  // A damaged entry is left alone rather than replaced: it may still seal files we keep.
  if (!key) return {};
  return {.answered = true, .key = std::move(key)};
}

bool store_keyring_key(const DataKey& key) {
  std::string hex = key.to_hex();
  GError* raw_error = nullptr;
  const gboolean stored =
      secret_password_store_sync(&key_schema(), SECRET_COLLECTION_DEFAULT, kLabel, hex.c_str(), nullptr,
                                 &raw_error, kAttribute, kApplicationId, nullptr);
  const ErrorPtr error(raw_error);
  wipe_secret(hex);
  return stored && !error;
}

}  // namespace korvallin
