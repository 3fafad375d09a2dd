// The wallet's vocabulary with the front end: its enumerations and the records its commands
// answer, each written as compact JSON with its keys in a fixed order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvallin::wallet {

enum class WalletMode : std::uint8_t { kStandard, kAdvanced };
enum class WalletNetwork : std::uint8_t { kTon, kTrc };
enum class WalletCoin : std::uint8_t { kNative, kUsdt };
enum class TransferDirection : std::uint8_t { kIn, kOut };

// "standard"/"advanced", "ton"/"trc", "ton"/"usdt" (the native coin is "ton" on both), "in"/"out".
std::string_view to_text(WalletMode mode);
std::string_view to_text(WalletNetwork network);
std::string_view to_text(WalletCoin coin);
std::string_view to_text(TransferDirection direction);
// "Standard", "Advanced", "Ton", "Trc", "Native", "Usdt": for log lines only.
std::string_view debug_name(WalletMode mode);
std::string_view debug_name(WalletNetwork network);
std::string_view debug_name(WalletCoin coin);

struct WalletStatus {
  bool exists = false;
  std::optional<WalletMode> mode;  // written as null when absent
  bool unlocked = false;
  Json to_json() const;
};

// Amount texts; "warning" is left out when absent.
struct WalletBalanceSnapshot {
  // An amount is empty (null on the wire) when it could not be read at all.
  std::optional<std::string> total, ton_native, trx_native, ton, ton_usdt_receive, ton_usdt_legacy, trc;
  std::optional<std::string> warning;
  Json to_json() const;
};

struct WalletHistoryItem {
  WalletNetwork network = WalletNetwork::kTon;
  WalletCoin coin = WalletCoin::kNative;
  TransferDirection direction = TransferDirection::kIn;
  std::string amount;
  std::string counterparty;
  std::string tx_hash;
  std::int64_t timestamp = 0;
  Json to_json() const;
};

struct WalletHistory {
  std::vector<WalletHistoryItem> items;
  std::optional<std::string> warning;
  Json to_json() const;
};

struct TonRelayQuote {
  std::string fee_usdt, total_debit_usdt, amount_usdt;
  bool gasless = false;
  std::string fee_mode;
  Json to_json() const;
};

struct TrcRelayQuote {
  std::string gas_free_address, fee_usdt, activation_fee_usdt, total_debit_usdt, amount_usdt;
  Json to_json() const;
};

struct SeedPreview {
  std::vector<std::string> words;
  Json to_json() const;
};

struct SendResult {
  std::string tx_hash;
  Json to_json() const;
};

struct BackupStatus {
  bool exists = false;
  std::optional<std::string> origin_device;
  std::optional<std::string> updated_at;
  bool foreign = false;
  Json to_json() const;
};

struct BackupCodeStatus {
  bool wallet_exists = false;
  std::optional<WalletMode> mode;  // written as null when absent
  bool backup_exists = false;
  std::optional<std::string> backup_updated_at;
  bool challenge_ready = false;
  bool simple_sync = false;
  Json to_json() const;
};

// "chat" when the trimmed text is exactly "chat", else "wallet".
std::string_view transfer_context(std::optional<std::string_view> context);

}  // namespace korvallin::wallet
