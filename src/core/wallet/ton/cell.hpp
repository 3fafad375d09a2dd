// TON cells: up to 1023 data bits and 4 references, immutable once built, shared between
// trees; the builder that makes them and the standard representation hash.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "error.hpp"

namespace korvallin::wallet::ton {

using Bytes = std::vector<std::uint8_t>;
using Hash = std::array<std::uint8_t, 32>;
using Uint128 = unsigned __int128;

inline constexpr std::size_t kMaxCellBits = 1023;
inline constexpr std::size_t kMaxCellRefs = 4;

// A standard internal address: workchain and 32-byte account id.
struct TonAddress {
  std::int8_t workchain = 0;
  Hash hash{};
  bool operator==(const TonAddress&) const = default;
};

class Cell;
using CellRef = std::shared_ptr<const Cell>;

class Cell {
 public:
  // `data` holds the bits packed most significant first, without a completion tag.
  Cell(Bytes data, std::size_t bit_count, std::vector<CellRef> refs);
  Cell(const Cell&) = default;
  Cell(Cell&&) = default;
  Cell& operator=(const Cell&) = default;
  Cell& operator=(Cell&&) = default;
  // Releases long chains of sole owners without recursing.
  ~Cell();

  std::size_t bit_count() const { return bit_count_; }
  bool bit(std::size_t i) const { return (data_[i / 8] >> (7 - i % 8) & 1) != 0; }
  const std::vector<CellRef>& refs() const { return refs_; }
  // The data bits packed for hashing and serialisation, with the completion tag.
  Bytes data_bytes() const;

 private:
  Bytes data_;
  std::size_t bit_count_;
  mutable std::vector<CellRef> refs_;  // emptied by the destructor of a sole owner
};

std::uint16_t cell_depth(const Cell& cell);
Hash cell_hash(const Cell& cell);
// The hash of every cell of the tree under `root`, each computed once.
std::unordered_map<const Cell*, Hash> tree_hashes(const Cell& root);

class CellBuilder {
 public:
  void store_bit(bool bit) { bits_.push_back(bit ? 1 : 0); }
  // The low `bits` bits of the value, most significant first.
  void store_uint(Uint128 value, unsigned bits);
  void store_bits(std::span<const std::uint8_t> bytes);
  // VarUInteger 16: a 4-bit byte count, then the bytes; fails from 2^120.
  WalletResult<void> store_coins(Uint128 amount);
  // addr_none when absent, else addr_std (267 bits).
  void store_address(const std::optional<TonAddress>& address);
  WalletResult<void> store_ref(Cell cell);
  WalletResult<void> store_shared_ref(CellRef cell);
  // The cell's bits, then its references; the builder is unchanged on failure.
  WalletResult<void> append_cell(const Cell& cell);
  WalletResult<Cell> build() &&;

  std::size_t bit_count() const { return bits_.size(); }
  std::size_t ref_count() const { return refs_.size(); }

 private:
  std::vector<std::uint8_t> bits_;  // one element per bit, so appends never shift
  std::vector<CellRef> refs_;
};

// Reads a cell's bits from the start.
class CellReader {
 public:
  explicit CellReader(const Cell& cell) : cell_(cell) {}
  // Absent for addr_none.
  WalletResult<std::optional<TonAddress>> read_msg_address();
  std::size_t position() const { return pos_; }

 private:
  WalletResult<std::uint32_t> read_uint(unsigned bits);

  const Cell& cell_;
  std::size_t pos_ = 0;
};

}  // namespace korvallin::wallet::ton
