// Turning TRON history replies (TRX transactions, TRC-20 transfers) into history items. The
// node gives times in milliseconds; items carry seconds. Parsers never fail: an entry that is
// not a transfer of the wallet is skipped. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/wallet/domain/records.hpp"

namespace korvallin::wallet {

// `own`: the wallet's 21-byte address as 42 lower-case hex digits.
std::vector<WalletHistoryItem> parse_trx_transactions(const nlohmann::json& transactions, std::string_view own,
                                                      std::uint32_t decimals);
// `own`: the wallet's Base58Check address, compared byte for byte.
std::vector<WalletHistoryItem> parse_trc20_transfers(const nlohmann::json& transfers, std::string_view own,
                                                     std::uint32_t decimals);

}  // namespace korvallin::wallet
