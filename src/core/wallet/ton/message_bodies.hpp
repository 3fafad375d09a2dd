// Bodies the wallet puts into TON messages: a text comment and a jetton (TEP-74) transfer.
#pragma once

#include "core/wallet/ton/cell.hpp"

namespace korvallin::wallet::ton {

// Fails with "cell exceeds 1023 bits" past 123 bytes.
WalletResult<Cell> build_comment_cell(std::span<const std::uint8_t> comment);

// Forwards 1 nanoton with the comment when there is one, else nothing.
WalletResult<Cell> build_jetton_transfer_body(Uint128 amount, const TonAddress& destination,
                                              const TonAddress& response_destination,
                                              std::optional<std::span<const std::uint8_t>> comment);

}  // namespace korvallin::wallet::ton
