#include "core/wallet/wallet_service.hpp"

#include <fmt/format.h>

#include <time.h>

#include <chrono>

#include "core/secure/atomic_file.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin {
namespace wallet {

std::int64_t system_unix_seconds() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

std::int64_t boot_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec;
}

std::optional<std::string> account_dir_name(std::string_view account_id) {
  if (account_id.empty()) return std::nullopt;
  const bool dots_only = account_id.find_first_not_of('.') == std::string_view::npos;
  std::string name;
  for (const char c : account_id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || (c == '.' && !dots_only);
    if (plain) name += c;
    else name += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  }
  return name;
}

}  // namespace wallet

namespace {

namespace fs = std::filesystem;
using wallet::AccountWallet;
using Kind = WalletError::Kind;

constexpr std::string_view kMigrationMarker = "legacy_wallet_migrated_to";

}  // namespace

WalletService::WalletService(fs::path dir, Options options) : dir_(std::move(dir)), options_(std::move(options)) {}

WalletService::~WalletService() { pool_.join(); }

Result<const DataProtector*> WalletService::protector() {
  std::lock_guard lock(protector_mu_);
  if (!protector_) {
    auto opened = DataProtector::open(options_.protection);
    if (!opened) return std::unexpected(opened.error());
    protector_.emplace(std::move(*opened));
  }
  return &*protector_;
}

WalletResult<std::shared_ptr<AccountWallet>> WalletService::account_wallet_dir(std::string_view account_id) {
  const auto name = wallet::account_dir_name(account_id);
  if (!name) return internal_failure("empty account id");
  {
    std::lock_guard lock(mu_);
    if (auto found = wallets_.find(*name); found != wallets_.end()) return found->second;
  }
  const fs::path account_dir = dir_ / "accounts" / *name;
  if (!wallet::file_exists(account_dir / wallet::kVaultFile)) {
    if (auto migrated = migrate_legacy(account_dir, account_id); !migrated) return std::unexpected(migrated.error());
  }
  auto made = std::make_shared<AccountWallet>(
      account_dir, wallet::WalletClocks{.unix_time = options_.clock, .elapsed = options_.elapsed_clock},
      [this] { return protector(); }, [this] { return lock_epoch(); });
  std::lock_guard lock(mu_);
  auto [slot, inserted] = wallets_.try_emplace(*name, std::move(made));
  return slot->second;
}

WalletResult<void> WalletService::migrate_legacy(const fs::path& account_dir, std::string_view account_id) {
  using wallet::file_exists;
  std::lock_guard serial(migrate_mu_);
  if (!file_exists(dir_ / wallet::kVaultFile) || !file_exists(dir_ / wallet::kMetaFile) ||
      file_exists(dir_ / kMigrationMarker)) {
    return {};
  }
  if (auto made = create_private_directories(account_dir); !made) {
    return wallet_failure(Kind::kStorage, "create account wallet dir: " + made.error().display());
  }
  for (const std::string_view name : {wallet::kVaultFile, wallet::kMetaFile, wallet::kPepperFile}) {
    const fs::path from = dir_ / name;
    const fs::path to = account_dir / name;
    if (!file_exists(from)) continue;
    auto content = read_file(from);
    Result<void> copied = content ? Result<void>() : std::unexpected(content.error());
    if (copied && *content) copied = write_file_atomically(to, **content);
    if (content && *content) wipe_secret(**content);
    if (!copied) {
      return wallet_failure(Kind::kStorage, fmt::format("copy wallet file {} -> {}: {}", from.string(), to.string(),
                                                        copied.error().display()));
    }
  }
  if (auto marked = write_file_atomically(dir_ / kMigrationMarker, account_id); !marked) {
    return wallet_failure(Kind::kStorage, "write legacy wallet migration marker: " + marked.error().display());
  }
  // A failure leaves the plain legacy pepper as it was; the copy is sealed on its first use.
  (void)wallet::seal_plain_pepper(dir_ / wallet::kPepperFile, [this] { return protector(); });
  wallet::wallet_log(account_dir, options_.clock(), wallet::LogLevel::kInfo,
                     "legacy shared wallet migrated to this account");
  return {};
}

void WalletService::lock_all() {
  std::lock_guard lock(mu_);
  ++lock_epoch_;
  for (auto& [name, account] : wallets_) account->lock();
}

}  // namespace korvallin
