#include "core/wallet/tron/history.hpp"

#include <algorithm>

#include "core/encoding/hex.hpp"
#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history_fields.hpp"

namespace korvallin::wallet {
namespace {

using history::member;
using nlohmann::json;

std::int64_t seconds_of_millis(const json& value) { return history::whole_seconds(value) / 1000; }

// Hex of a 21-byte address starting 0x41 as its Base58Check text; any other text as it is.
std::string tron_counterparty(const std::string& hex) {
  auto bytes = encoding::hex_decode(hex);
  if (!bytes || bytes->size() != 21 || bytes->front() != 0x41) return hex;
  TronAddress address{};
  std::ranges::copy(*bytes, address.begin());
  return encode_tron_address(address);
}

}  // namespace

std::vector<WalletHistoryItem> parse_trx_transactions(const json& transactions, std::string_view own,
                                                      std::uint32_t decimals) {
  std::vector<WalletHistoryItem> items;
  if (!transactions.is_array()) return items;
  for (const json& entry : transactions) {
    if (!entry.is_object()) continue;
    const json::json_pointer contract_at("/raw_data/contract/0");
    if (!entry.contains(contract_at)) continue;
    const json& contract = entry.at(contract_at);
    if (history::text(member(contract, "type")) != "TransferContract") continue;
    const json::json_pointer value_at("/parameter/value");
    const json& value = contract.is_object() && contract.contains(value_at) ? contract.at(value_at) : json();
    const Uint128 amount = history::unsigned_integer(member(value, "amount")).value_or(0);
    const std::string owner = lower_ascii(history::text(member(value, "owner_address")));
    const std::string to = lower_ascii(history::text(member(value, "to_address")));
    TransferDirection direction{};
    const std::string* counterparty = nullptr;
    if (owner == own) {
      direction = TransferDirection::kOut;
      counterparty = &to;
    } else if (to == own) {
      direction = TransferDirection::kIn;
      counterparty = &owner;
    } else {
      continue;
    }
    if (amount == 0) continue;
    items.push_back(history::item({WalletNetwork::kTrc, WalletCoin::kNative, direction, amount,
                                   tron_counterparty(*counterparty), history::text(member(entry, "txID")),
                                   seconds_of_millis(member(entry, "block_timestamp"))},
                                  decimals));
  }
  return items;
}

std::vector<WalletHistoryItem> parse_trc20_transfers(const json& transfers, std::string_view own,
                                                     std::uint32_t decimals) {
  std::vector<WalletHistoryItem> items;
  if (!transfers.is_array()) return items;
  for (const json& entry : transfers) {
    const std::string from = history::text(member(entry, "from"));
    const std::string to = history::text(member(entry, "to"));
    TransferDirection direction{};
    const std::string* counterparty = nullptr;
    if (to == own) {
      direction = TransferDirection::kIn;
      counterparty = &from;
    } else if (from == own) {
      direction = TransferDirection::kOut;
      counterparty = &to;
    } else {
      continue;
    }
    const json& value = member(entry, "value");
    const Uint128 amount = value.is_string() ? parse_uint128(value.get_ref<const std::string&>()).value_or(0) : 0;
    items.push_back(history::item({WalletNetwork::kTrc, WalletCoin::kUsdt, direction, amount, *counterparty,
                                   history::text(member(entry, "transaction_id")),
                                   seconds_of_millis(member(entry, "block_timestamp"))},
                                  decimals));
  }
  return items;
}

}  // namespace korvallin::wallet
