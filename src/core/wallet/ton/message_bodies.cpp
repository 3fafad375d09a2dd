#include "core/wallet/ton/message_bodies.hpp"

namespace korvallin::wallet::ton {
namespace {

constexpr std::uint32_t kJettonTransferOp = 0x0f8a7ea5;

}  // namespace

WalletResult<Cell> build_comment_cell(std::span<const std::uint8_t> comment) {
  CellBuilder b;
  b.store_uint(0, 32);
  b.store_bits(comment);
  return std::move(b).build();
}

WalletResult<Cell> build_jetton_transfer_body(Uint128 amount, const TonAddress& destination,
                                              const TonAddress& response_destination,
                                              std::optional<std::span<const std::uint8_t>> comment) {
  std::optional<Cell> comment_cell;
  if (comment) {
    auto built = build_comment_cell(*comment);
    if (!built) return std::unexpected(built.error());
    comment_cell.emplace(std::move(*built));
  }
  CellBuilder b;
  b.store_uint(kJettonTransferOp, 32);
  b.store_uint(0, 64);
  if (auto stored = b.store_coins(amount); !stored) return std::unexpected(stored.error());
  b.store_address(destination);
  b.store_address(response_destination);
  b.store_bit(false);
  if (auto stored = b.store_coins(comment_cell ? 1 : 0); !stored) return std::unexpected(stored.error());
  b.store_bit(comment_cell.has_value());
  if (comment_cell) {
    if (auto stored = b.store_ref(std::move(*comment_cell)); !stored) return std::unexpected(stored.error());
  }
  return std::move(b).build();
}

}  // namespace korvallin::wallet::ton
