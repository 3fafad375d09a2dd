#include "core/wallet/ton/cell.hpp"

#include <openssl/sha.h>

#include <unordered_map>

namespace korvallin::wallet::ton {
namespace {

struct Derived {
  std::uint16_t depth = 0;
  Hash hash{};
};

// Depth and hash of every cell below `root`, children before parents, without recursion:
// parsed trees can be chains as long as their cell count.
std::unordered_map<const Cell*, Derived> derive_all(const Cell& root) {
  std::unordered_map<const Cell*, Derived> done;
  std::vector<std::pair<const Cell*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto& [cell, next] = stack.back();
    if (next < cell->refs().size()) {
      const Cell* child = cell->refs()[next++].get();
      if (!done.contains(child)) stack.emplace_back(child, 0);
      continue;
    }
    Derived out;
    Bytes repr{static_cast<std::uint8_t>(cell->refs().size()),
               static_cast<std::uint8_t>(cell->bit_count() / 8 + (cell->bit_count() + 7) / 8)};
    const Bytes data = cell->data_bytes();
    repr.insert(repr.end(), data.begin(), data.end());
    for (const CellRef& ref : cell->refs()) {
      const Derived& d = done.at(ref.get());
      repr.push_back(static_cast<std::uint8_t>(d.depth >> 8));
      repr.push_back(static_cast<std::uint8_t>(d.depth));
      out.depth = std::max<std::uint16_t>(out.depth, static_cast<std::uint16_t>(d.depth + 1));
    }
    for (const CellRef& ref : cell->refs()) {
      const Hash& h = done.at(ref.get()).hash;
      repr.insert(repr.end(), h.begin(), h.end());
    }
    SHA256(repr.data(), repr.size(), out.hash.data());
    done.emplace(cell, out);
    stack.pop_back();
  }
  return done;
}

WalletResult<void> too_many_refs() { return internal_failure("cell cannot hold more than 4 references"); }

}  // namespace

Cell::Cell(Bytes data, std::size_t bit_count, std::vector<CellRef> refs)
    : data_(std::move(data)), bit_count_(bit_count), refs_(std::move(refs)) {}

Cell::~Cell() {
  std::vector<CellRef> pending = std::move(refs_);
  while (!pending.empty()) {
    CellRef ref = std::move(pending.back());
    pending.pop_back();
    if (ref.use_count() == 1) {
      for (CellRef& grandchild : ref->refs_) pending.push_back(std::move(grandchild));
      ref->refs_.clear();
    }
  }
}

Bytes Cell::data_bytes() const {
  Bytes out(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>((bit_count_ + 7) / 8));
  if (bit_count_ % 8 != 0) out.back() |= static_cast<std::uint8_t>(1u << (7 - bit_count_ % 8));
  return out;
}

std::uint16_t cell_depth(const Cell& cell) { return derive_all(cell).at(&cell).depth; }
Hash cell_hash(const Cell& cell) { return derive_all(cell).at(&cell).hash; }

std::unordered_map<const Cell*, Hash> tree_hashes(const Cell& root) {
  std::unordered_map<const Cell*, Hash> hashes;
  for (const auto& [cell, derived] : derive_all(root)) hashes.emplace(cell, derived.hash);
  return hashes;
}

void CellBuilder::store_uint(Uint128 value, unsigned bits) {
  for (unsigned i = bits; i-- > 0;) bits_.push_back(static_cast<std::uint8_t>(value >> i & 1));
}

void CellBuilder::store_bits(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) store_uint(b, 8);
}

WalletResult<void> CellBuilder::store_coins(Uint128 amount) {
  if (amount >> 120 != 0) return internal_failure("coin amount too large");
  unsigned length = 0;
  for (Uint128 rest = amount; rest != 0; rest >>= 8) ++length;
  store_uint(length, 4);
  store_uint(amount, length * 8);
  return {};
}

void CellBuilder::store_address(const std::optional<TonAddress>& address) {
  if (!address) {
    store_uint(0, 2);
    return;
  }
  store_uint(0b100, 3);
  store_uint(static_cast<std::uint8_t>(address->workchain), 8);
  store_bits(address->hash);
}

WalletResult<void> CellBuilder::store_ref(Cell cell) {
  return store_shared_ref(std::make_shared<const Cell>(std::move(cell)));
}

WalletResult<void> CellBuilder::store_shared_ref(CellRef cell) {
  if (refs_.size() >= kMaxCellRefs) return too_many_refs();
  refs_.push_back(std::move(cell));
  return {};
}

WalletResult<void> CellBuilder::append_cell(const Cell& cell) {
  if (refs_.size() + cell.refs().size() > kMaxCellRefs) return too_many_refs();
  for (std::size_t i = 0; i < cell.bit_count(); ++i) store_bit(cell.bit(i));
  refs_.insert(refs_.end(), cell.refs().begin(), cell.refs().end());
  return {};
}

WalletResult<Cell> CellBuilder::build() && {
  if (bits_.size() > kMaxCellBits) return internal_failure("cell exceeds 1023 bits");
  Bytes data((bits_.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits_.size(); ++i) data[i / 8] |= static_cast<std::uint8_t>(bits_[i] << (7 - i % 8));
  return Cell(std::move(data), bits_.size(), std::move(refs_));
}

WalletResult<std::uint32_t> CellReader::read_uint(unsigned bits) {
  if (pos_ + bits > cell_.bit_count()) {
    pos_ = cell_.bit_count();
    return internal_failure("cell reader: out of bits");
  }
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bits; ++i) value = value << 1 | (cell_.bit(pos_++) ? 1u : 0u);
  return value;
}

WalletResult<std::optional<TonAddress>> CellReader::read_msg_address() {
  const auto tag = read_uint(2);
  if (!tag) return std::unexpected(tag.error());
  if (*tag == 0b00) return std::nullopt;
  if (*tag != 0b10) return internal_failure("unsupported MsgAddress variant");
  const auto anycast = read_uint(1);
  if (!anycast) return std::unexpected(anycast.error());
  if (*anycast != 0) return internal_failure("anycast addresses are not supported");
  const auto workchain = read_uint(8);
  if (!workchain) return std::unexpected(workchain.error());
  TonAddress address{.workchain = static_cast<std::int8_t>(static_cast<std::uint8_t>(*workchain))};
  for (std::uint8_t& b : address.hash) {
    const auto byte = read_uint(8);
    if (!byte) return std::unexpected(byte.error());
    b = static_cast<std::uint8_t>(*byte);
  }
  return address;
}

}  // namespace korvallin::wallet::ton
