#include "core/wallet/ton/history.hpp"

#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history_fields.hpp"

namespace korvallin::wallet {
namespace {

using history::member;
using nlohmann::json;

// A message value: decimal text (a non-string reads "0"); none when the text is not a number.
std::optional<Uint128> message_value(const json& message) {
  const json& value = member(message, "value");
  if (!value.is_string()) return Uint128{0};
  auto number = parse_uint128(value.get_ref<const std::string&>());
  if (!number) return std::nullopt;
  return *number;
}

bool has_member(const json& value, const char* key) { return value.is_object() && value.contains(key); }

}  // namespace

std::string normalize_ton_address(std::string_view text) {
  auto account = parse_raw_address(text);
  if (!account) return std::string(text);
  return format_friendly_address(*account, /*bounceable=*/true, /*test_only=*/false);
}

std::string format_raw_address(const ton::TonAddress& account) { return lower_ascii(raw_address_text(account)); }

std::vector<WalletHistoryItem> parse_ton_transactions(const json& transactions, std::uint32_t decimals) {
  std::vector<WalletHistoryItem> items;
  if (!transactions.is_array()) return items;
  for (const json& entry : transactions) {
    const std::int64_t now = history::whole_seconds(member(entry, "now"));
    const std::string hash = history::text(member(entry, "hash"));
    const json& in = member(entry, "in_msg");
    const std::string source = history::text(member(in, "source"));
    if (!in.is_null() && !source.empty()) {
      const auto value = message_value(in);
      if (!value || has_member(in, "decoded_opcode") || *value == 0) continue;
      items.push_back(history::item({WalletNetwork::kTon, WalletCoin::kNative, TransferDirection::kIn, *value,
                                     normalize_ton_address(source), hash, now},
                                    decimals));
      continue;
    }
    const json& outs = member(entry, "out_msgs");
    if (!outs.is_array()) continue;
    for (const json& out : outs) {
      if (has_member(out, "decoded_opcode")) continue;
      const auto value = message_value(out);
      if (!value || *value == 0) continue;
      items.push_back(history::item({WalletNetwork::kTon, WalletCoin::kNative, TransferDirection::kOut, *value,
                                     normalize_ton_address(history::text(member(out, "destination"))), hash, now},
                                    decimals));
    }
  }
  return items;
}

std::vector<WalletHistoryItem> parse_ton_jetton_transfers(const json& transfers, std::string_view own,
                                                          std::uint32_t decimals) {
  std::vector<WalletHistoryItem> items;
  if (!transfers.is_array()) return items;
  for (const json& entry : transfers) {
    const std::string source = lower_ascii(history::text(member(entry, "source")));
    const std::string destination = lower_ascii(history::text(member(entry, "destination")));
    TransferDirection direction{};
    const std::string* counterparty = nullptr;
    if (destination == own) {
      direction = TransferDirection::kIn;
      counterparty = &source;
    } else if (source == own) {
      direction = TransferDirection::kOut;
      counterparty = &destination;
    } else {
      continue;
    }
    items.push_back(history::item({WalletNetwork::kTon, WalletCoin::kUsdt, direction,
                                   history::lenient_amount(member(entry, "amount")), normalize_ton_address(*counterparty),
                                   history::text(member(entry, "transaction_hash")),
                                   history::whole_seconds(member(entry, "transaction_now"))},
                                  decimals));
  }
  return items;
}

}  // namespace korvallin::wallet
