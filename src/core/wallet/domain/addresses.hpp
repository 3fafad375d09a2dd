// Address texts: TON user-friendly (48 URL-safe Base64 characters with a CRC-16) and raw
// ("workchain:hash"), and TRON Base58Check. Every parse failure is InvalidAddress.
#pragma once

#include <string>
#include <string_view>

#include "core/wallet/domain/keys.hpp"
#include "core/wallet/ton/cell.hpp"

namespace korvallin::wallet {

using ton::TonAddress;

std::string format_friendly_address(const TonAddress& address, bool bounceable, bool test_only);
// Either Base64 alphabet, padded or not; the tag is not checked.
WalletResult<TonAddress> parse_friendly_address(std::string_view text);
WalletResult<TonAddress> parse_raw_address(std::string_view text);
// "workchain:hash", lower case.
std::string raw_address_text(const TonAddress& address);

std::string encode_tron_address(const TronAddress& address);
WalletResult<TronAddress> decode_tron_address(std::string_view text);

}  // namespace korvallin::wallet
