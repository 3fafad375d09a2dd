// Bags of cells (magic B5EE9C72): one root, no index, CRC-32C when written; read tolerantly
// (first root only, index skipped, checksum not verified, no exotic cells).
#pragma once

#include <span>

#include "core/wallet/ton/cell.hpp"

namespace korvallin::wallet::ton {

WalletResult<Bytes> serialize_boc(const Cell& root);
// Every read is bounded by the input; memory is bounded by the input's length.
WalletResult<CellRef> parse_boc(std::span<const std::uint8_t> bytes);

}  // namespace korvallin::wallet::ton
