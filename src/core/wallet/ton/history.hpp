// Turning TON history replies (v3 transactions, v3 jetton transfers) into history items, and
// the two address texts they use. Parsers never fail: an entry that is not a transfer of the
// wallet is skipped and a malformed member reads as its default. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/wallet/domain/records.hpp"
#include "core/wallet/ton/cell.hpp"

namespace korvallin::wallet {

// A raw address ("workchain:hash") as its bounceable user-friendly form; any other text as it is.
std::string normalize_ton_address(std::string_view text);
// "workchain:hash" in lower case.
std::string format_raw_address(const ton::TonAddress& account);

std::vector<WalletHistoryItem> parse_ton_transactions(const nlohmann::json& transactions, std::uint32_t decimals);
// `own`: the wallet's raw address in lower case.
std::vector<WalletHistoryItem> parse_ton_jetton_transfers(const nlohmann::json& transfers, std::string_view own,
                                                          std::uint32_t decimals);

}  // namespace korvallin::wallet
