#include "core/wallet/service/wallet_files.hpp"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <limits>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/json/bounded_json.hpp"
#include "core/secure/atomic_file.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin::wallet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = WalletError::Kind;

std::unexpected<WalletError> storage(std::string_view what, std::string_view why) {
  return wallet_failure(Kind::kStorage, std::string(what) + ": " + std::string(why));
}

std::string_view wrap_method_text(WrapMethod method) {
  return method == WrapMethod::kDesktopArgon2 ? "desktop_argon2" : "android_keystore_biometric";
}

// One JSON object; the parser keeps the last of repeated keys without a word, so they are
// caught here. The error is the reason, fit to follow "...: ".
std::expected<json, std::string> parse_object(std::string_view text) {
  if (holds_raw_nul(text)) return std::unexpected("a raw NUL byte");
  std::set<std::string> keys;
  bool repeated = false;
  const json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  json value = json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected("not JSON");
  if (repeated) return std::unexpected("a key is given twice");
  if (!value.is_object()) return std::unexpected("not a JSON object");
  return value;
}

std::expected<std::string, std::string> string_at(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::unexpected(std::string("missing ") + key);
  if (!it->is_string()) return std::unexpected(std::string(key) + " is not a string");
  return it->get<std::string>();
}

std::expected<std::int64_t, std::string> time_at(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::unexpected(std::string("missing ") + key);
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value);
    }
  } else if (it->is_number_integer()) {
    return it->get<std::int64_t>();
  }
  return std::unexpected(std::string(key) + " is not a 64-bit integer");
}

std::expected<WrapMethod, std::string> wrap_method_from(std::string_view text) {
  if (text == "desktop_argon2") return WrapMethod::kDesktopArgon2;
  if (text == "android_keystore_biometric") return WrapMethod::kAndroidKeystoreBiometric;
  return std::unexpected("unknown wrap_method");
}

std::expected<WalletMode, std::string> mode_from(std::string_view text) {
  if (text == "standard") return WalletMode::kStandard;
  if (text == "advanced") return WalletMode::kAdvanced;
  return std::unexpected("unknown mode");
}

std::expected<VaultFile, std::string> vault_fields(std::string_view text) {
  auto object = parse_object(text);
  if (!object) return std::unexpected(object.error());
  VaultFile vault;
  const auto version = object->find("version");
  if (version == object->end()) return std::unexpected("missing version");
  if (!version->is_number_unsigned() || version->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected("version is not an unsigned 32-bit number");
  }
  vault.version = version->get<std::uint32_t>();
  auto method = string_at(*object, "wrap_method");
  if (!method) return std::unexpected(method.error());
  auto parsed_method = wrap_method_from(*method);
  if (!parsed_method) return std::unexpected(parsed_method.error());
  vault.wrap_method = *parsed_method;
  auto wrapped = string_at(*object, "wrapped_key");
  if (!wrapped) return std::unexpected(wrapped.error());
  vault.wrapped_key = std::move(*wrapped);
  auto sealed = string_at(*object, "seed_ciphertext");
  if (!sealed) return std::unexpected(sealed.error());
  vault.seed_ciphertext = std::move(*sealed);
  auto created = time_at(*object, "created_at");
  if (!created) return std::unexpected(created.error());
  vault.created_at = *created;
  return vault;
}

std::expected<WalletMeta, std::string> meta_fields(std::string_view text) {
  auto object = parse_object(text);
  if (!object) return std::unexpected(object.error());
  WalletMeta meta;
  auto mode = string_at(*object, "mode");
  if (!mode) return std::unexpected(mode.error());
  auto parsed_mode = mode_from(*mode);
  if (!parsed_mode) return std::unexpected(parsed_mode.error());
  meta.mode = *parsed_mode;
  auto created = time_at(*object, "created_at");
  if (!created) return std::unexpected(created.error());
  meta.created_at = *created;
  auto unlocked = time_at(*object, "last_unlock_at");
  if (!unlocked) return std::unexpected(unlocked.error());
  meta.last_unlock_at = *unlocked;
  if (const auto salt = object->find("desktop_salt"); salt != object->end() && !salt->is_null()) {
    if (!salt->is_string()) return std::unexpected("desktop_salt is not a string");
    meta.desktop_salt = salt->get<std::string>();
  }
  if (const auto id = object->find("device_id"); id != object->end()) {
    if (!id->is_string()) return std::unexpected("device_id is not a string");
    meta.device_id = id->get<std::string>();
  }
  return meta;
}

WalletResult<void> delete_file(const fs::path& path, std::string_view what) {
  if (!file_exists(path)) return {};
  std::error_code ec;
  if (!fs::remove(path, ec) && ec) return storage(what, ec.message());
  return {};
}

WalletResult<void> create_dir(const fs::path& dir) {
  if (auto made = create_private_directories(dir); !made) return storage("create data dir", made.error().display());
  return {};
}

}  // namespace

std::string vault_to_json(const VaultFile& vault) {
  nlohmann::ordered_json out;
  out["version"] = vault.version;
  out["wrap_method"] = wrap_method_text(vault.wrap_method);
  out["wrapped_key"] = vault.wrapped_key;
  out["seed_ciphertext"] = vault.seed_ciphertext;
  out["created_at"] = vault.created_at;
  return out.dump();
}

std::string meta_to_json(const WalletMeta& meta) {
  nlohmann::ordered_json out;
  out["mode"] = to_text(meta.mode);
  out["created_at"] = meta.created_at;
  out["last_unlock_at"] = meta.last_unlock_at;
  out["desktop_salt"] = meta.desktop_salt ? nlohmann::ordered_json(*meta.desktop_salt) : nlohmann::ordered_json();
  out["device_id"] = meta.device_id;
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

WalletResult<VaultFile> vault_from_json(std::string_view text) {
  auto vault = vault_fields(text);
  if (!vault) return storage("vault parse", vault.error());
  return std::move(*vault);
}

WalletResult<WalletMeta> meta_from_json(std::string_view text) {
  auto meta = meta_fields(text);
  if (!meta) return storage("parse meta", meta.error());
  return std::move(*meta);
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  return !ec;
}

WalletResult<VaultFile> read_vault(const fs::path& vault_path) {
  auto content = read_file(vault_path);
  if (!content || !*content) return wallet_failure(Kind::kNotFound);
  return vault_from_json(**content);
}

WalletResult<bool> commit_new_vault(const fs::path& vault_path, const WrappedKey& wrapped, const DataKey& data_key,
                                    const Seed& seed, std::int64_t now) {
  const auto& seed_bytes = seed.bytes;
  auto sealed = aes_gcm_seal(data_key, {reinterpret_cast<const char*>(seed_bytes.data()), seed_bytes.size()});
  if (!sealed) return std::unexpected(sealed.error());
  const VaultFile vault{.version = 1,
                        .wrap_method = wrapped.method,
                        .wrapped_key = encoding::base64_encode(wrapped.wrapped),
                        .seed_ciphertext = encoding::base64_encode(*sealed),
                        .created_at = now};
  if (auto made = create_dir(vault_path.parent_path()); !made) return std::unexpected(made.error());
  auto created = create_file_atomically(vault_path, vault_to_json(vault));
  if (!created) return storage("commit vault", created.error().display());
  return *created;
}

WalletResult<std::string> wrapped_key_bytes(const VaultFile& vault) {
  auto bytes = encoding::base64_decode(vault.wrapped_key);
  if (!bytes) return storage("wrapped key decode", bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

WalletResult<std::string> open_seed(const VaultFile& vault, const DataKey& data_key) {
  auto bytes = encoding::base64_decode(vault.seed_ciphertext);
  if (!bytes) return storage("seed ciphertext decode", bytes.error());
  return aes_gcm_open(data_key, {reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

WalletResult<void> delete_vault(const fs::path& vault_path) { return delete_file(vault_path, "delete vault"); }
WalletResult<void> delete_meta(const fs::path& meta_path) { return delete_file(meta_path, "delete meta"); }
WalletResult<void> delete_verifier_records(const fs::path& records_path) {
  return delete_file(records_path, "delete verifier records");
}

WalletResult<std::optional<WalletMeta>> read_meta(const fs::path& meta_path) {
  if (!file_exists(meta_path)) return std::optional<WalletMeta>();
  auto content = read_file(meta_path);
  if (!content) return storage("read meta", content.error().display());
  if (!*content) return std::optional<WalletMeta>();
  auto meta = meta_from_json(**content);
  if (!meta) return std::unexpected(meta.error());
  return std::optional<WalletMeta>(std::move(*meta));
}

WalletResult<void> write_meta(const fs::path& meta_path, const WalletMeta& meta) {
  if (auto made = create_dir(meta_path.parent_path()); !made) return std::unexpected(made.error());
  if (auto written = write_file_atomically(meta_path, meta_to_json(meta)); !written) {
    return storage("write meta", written.error().display());
  }
  return {};
}

WalletResult<void> touch_last_unlock(const fs::path& meta_path, std::int64_t now) {
  auto meta = read_meta(meta_path);
  if (!meta) return std::unexpected(meta.error());
  if (!*meta) return {};
  (*meta)->last_unlock_at = now;
  return write_meta(meta_path, **meta);
}

WalletResult<std::string> device_id(const fs::path& meta_path) {
  auto meta = read_meta(meta_path);
  if (!meta) return std::unexpected(meta.error());
  if (!*meta) return wallet_failure(Kind::kNotFound);
  if (!(*meta)->device_id.empty()) return (*meta)->device_id;
  (*meta)->device_id = new_device_id();
  if (auto written = write_meta(meta_path, **meta); !written) return std::unexpected(written.error());
  return (*meta)->device_id;
}

std::string new_device_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), bytes.size()) == 1) return encoding::hex_encode(bytes);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return "fallback-" + std::to_string(nanos < 0 ? 0 : nanos);
}

namespace {

WalletResult<const DataProtector*> protection(const ProtectorSource& source) {
  auto protector = source();
  if (!protector) return storage("pepper protection", protector.error().display());
  return *protector;
}

WalletResult<void> store_pepper(const fs::path& path, std::string_view pepper, const ProtectorSource& source) {
  auto protector = protection(source);
  if (!protector) return std::unexpected(protector.error());
  auto sealed = (*protector)->seal(pepper);
  if (!sealed) return storage("write pepper", sealed.error().display());
  if (auto written = write_file_atomically(path, *sealed); !written) {
    return storage("write pepper", written.error().display());
  }
  return {};
}

Pepper pepper_from(std::string& bytes) {
  Pepper pepper;
  std::copy(bytes.begin(), bytes.end(), pepper.bytes.begin());
  korvallin::wipe_secret(bytes);
  return pepper;
}

}  // namespace

WalletResult<Pepper> load_or_create_pepper(const fs::path& dir, const ProtectorSource& source) {
  const fs::path path = dir / kPepperFile;
  if (file_exists(path)) {
    auto content = read_file(path);
    if (!content || !*content) {
      return storage("read pepper", content ? "the file went away" : content.error().display());
    }
    std::string& bytes = **content;
    if (bytes.size() == Pepper{}.bytes.size()) {
      auto sealed = store_pepper(path, bytes, source);
      if (!sealed) {
        korvallin::wipe_secret(bytes);
        return std::unexpected(sealed.error());
      }
      return pepper_from(bytes);
    }
    auto protector = protection(source);
    if (!protector) return std::unexpected(protector.error());
    auto plain = (*protector)->unseal(bytes);
    if (!plain) return storage("read pepper", plain.error().display());
    if (plain->size() != Pepper{}.bytes.size()) {
      korvallin::wipe_secret(*plain);
      return storage("read pepper", "not a 32-byte pepper");
    }
    return pepper_from(*plain);
  }
  if (auto made = create_dir(dir); !made) return std::unexpected(made.error());
  std::string fresh(Pepper{}.bytes.size(), '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), static_cast<int>(fresh.size())) != 1) {
    return internal_failure("pepper rng: random source unavailable");
  }
  if (auto stored = store_pepper(path, fresh, source); !stored) {
    korvallin::wipe_secret(fresh);
    return std::unexpected(stored.error());
  }
  return pepper_from(fresh);
}

WalletResult<void> seal_plain_pepper(const fs::path& pepper_path, const ProtectorSource& source) {
  auto content = read_file(pepper_path);
  if (!content || !*content || (**content).size() != Pepper{}.bytes.size()) return {};
  auto stored = store_pepper(pepper_path, **content, source);
  korvallin::wipe_secret(**content);
  return stored;
}

}  // namespace korvallin::wallet
