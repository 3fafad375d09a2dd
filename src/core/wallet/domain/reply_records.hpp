// Replies the wallet reads: the TON indexer's (jetton balances, seqno, account) and the
// server's wallet replies (anti-fraud, availability, custodial wallet). Strict readers fail on
// the first missing field, duplicate field or wrong type; the anti-fraud reader never fails.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvallin::wallet {

// The error is the read message, e.g. "missing field `hasWallet`".
template <class T>
using ReadResult = std::expected<T, std::string>;

// Parses outside JSON, refusing a key repeated in one object ("duplicate field `k`") and
// nesting deeper than the wallet's replies ever go.
ReadResult<nlohmann::json> parse_reply_json(std::string_view text);

struct SeqnoResponse {
  std::uint32_t seqno = 0;
};

struct JettonBalanceEntry {
  std::string balance;
  std::optional<std::string> jetton_address;  // "jetton"."address"
  std::optional<std::string> wallet_address;  // "wallet_address"."address"
};

struct JettonsResponse {
  std::vector<JettonBalanceEntry> balances;
};

struct AccountResponse {
  std::string balance;
  std::optional<std::string> status;
};

ReadResult<SeqnoResponse> read_seqno_response(std::string_view text);
ReadResult<JettonsResponse> read_jettons_response(std::string_view text);
ReadResult<AccountResponse> read_account_response(std::string_view text);

struct AntifraudStatus {
  bool suspicious = false;
  std::int64_t distinct_accounts = 0;
  std::string status = "clean";
  std::optional<std::string> message;
  Json to_json() const;
};

struct WalletPublicAvailability {
  bool has_wallet = false;
  std::optional<std::string> ton_address, usdt_ton_address, usdt_trc_address, updated_at;
  Json to_json() const;
};

struct CustodialAssetBalance {
  std::string asset, network, balance;
  std::int64_t balance_minor = 0;
  Json to_json() const;
};

struct CustodialWalletStatus {
  bool enabled = false;
  std::string deposit_limit_usd, deposit_used_usd, deposit_remain_usd;
  std::vector<CustodialAssetBalance> balances;
  Json to_json() const;
};

struct CustodialDepositIntent {
  std::string id, asset, network, amount, amount_usd, status, deposit_limit_usd, created_at;
  Json to_json() const;
};

AntifraudStatus read_antifraud_status(const nlohmann::json& reply);
ReadResult<WalletPublicAvailability> read_wallet_public_availability(const nlohmann::json& reply);
ReadResult<CustodialWalletStatus> read_custodial_wallet_status(const nlohmann::json& reply);
ReadResult<CustodialDepositIntent> read_custodial_deposit_intent(const nlohmann::json& reply);

}  // namespace korvallin::wallet
