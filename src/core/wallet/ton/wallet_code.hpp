// The published code of the two wallet contracts the wallet deploys and drives.
#pragma once

#include <string_view>

namespace korvallin::wallet::ton {

// Wallet v4 revision 2: a bag of cells (no CRC) in standard Base64 with padding.
extern const std::string_view kWalletV4R2CodeBase64;
// Wallet v5 revision 1: a bag of cells (with CRC-32C) in hexadecimal.
extern const std::string_view kWalletV5R1CodeHex;

}  // namespace korvallin::wallet::ton
