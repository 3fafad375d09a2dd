#include "core/wallet/ton/boc.hpp"

#include <map>
#include <unordered_map>

#include "core/wallet/ton/checksums.hpp"

namespace korvallin::wallet::ton {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic{0xB5, 0xEE, 0x9C, 0x72};

unsigned byte_width(std::uint64_t value) {
  unsigned width = 1;
  while (width < 8 && value >> (8 * width) != 0) ++width;
  return width;
}

void put_uint(Bytes& out, std::uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t get_uint(std::span<const std::uint8_t> bytes, std::size_t at, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value = value << 8 | bytes[at + i];
  return value;
}

// Distinct cells (equal subtrees once) numbered so that every cell comes before the cells
// it references: pre-order from the root, references in their order.
std::vector<const Cell*> number_cells(const Cell& root, const std::unordered_map<const Cell*, Hash>& hash_of) {
  std::map<Hash, const Cell*> by_hash;  // the first cell met for each hash
  for (const auto& [cell, h] : hash_of) by_hash.emplace(h, cell);
  // Post-order walk visiting references last to first; reversed it is the numbering.
  std::vector<const Cell*> post;
  std::map<Hash, bool> placed;
  std::vector<std::pair<const Cell*, std::size_t>> stack{{&root, root.refs().size()}};
  placed[hash_of.at(&root)] = true;
  while (!stack.empty()) {
    auto& [cell, left] = stack.back();
    if (left > 0) {
      const Cell* child = by_hash.at(hash_of.at(cell->refs()[--left].get()));
      if (placed.emplace(hash_of.at(child), true).second) stack.emplace_back(child, child->refs().size());
      continue;
    }
    post.push_back(cell);
    stack.pop_back();
  }
  return {post.rbegin(), post.rend()};
}

WalletResult<CellRef> fail(const char* text) { return internal_failure(text); }

}  // namespace

WalletResult<Bytes> serialize_boc(const Cell& root) {
  const auto hash_of = tree_hashes(root);
  const std::vector<const Cell*> order = number_cells(root, hash_of);
  std::map<Hash, std::uint64_t> number;
  for (std::size_t i = 0; i < order.size(); ++i) number.emplace(hash_of.at(order[i]), i);
  const unsigned s = byte_width(order.size());
  Bytes cells;
  for (const Cell* cell : order) {
    cells.push_back(static_cast<std::uint8_t>(cell->refs().size()));
    cells.push_back(static_cast<std::uint8_t>(cell->bit_count() / 8 + (cell->bit_count() + 7) / 8));
    const Bytes data = cell->data_bytes();
    cells.insert(cells.end(), data.begin(), data.end());
    for (const CellRef& ref : cell->refs()) put_uint(cells, number.at(hash_of.at(ref.get())), s);
  }
  const unsigned o = byte_width(cells.size());
  Bytes out(kMagic.begin(), kMagic.end());
  out.push_back(static_cast<std::uint8_t>(0x40 | s));
  out.push_back(static_cast<std::uint8_t>(o));
  put_uint(out, order.size(), s);
  put_uint(out, 1, s);
  put_uint(out, 0, s);
  put_uint(out, cells.size(), o);
  put_uint(out, 0, s);
  out.insert(out.end(), cells.begin(), cells.end());
  const std::uint32_t crc = crc32c(out);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return out;
}

WalletResult<CellRef> parse_boc(std::span<const std::uint8_t> bytes) {
  const std::size_t length = bytes.size();
  if (length <= 5 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    return fail("not a supported BOC (bad magic)");
  const unsigned s = bytes[4] & 7;
  const std::size_t o = bytes[5];
  const bool has_index = (bytes[4] & 0x80) != 0;
  if (6 + s > length) return fail("truncated BOC (header)");
  const std::uint64_t n = get_uint(bytes, 6, s);
  if (6 + 3 * s + o + s > length) return fail("truncated BOC (header)");
  const std::uint64_t root = get_uint(bytes, 6 + 3 * s + o, s);
  std::size_t pos = 6 + 4 * s + o;
  if (has_index) {
    if (o != 0 && n > (length - pos) / o) return fail("truncated BOC (header)");
    pos += static_cast<std::size_t>(n) * o;
  }

  struct Raw {
    std::size_t data_at;
    std::size_t bits;
    std::vector<std::uint64_t> refs;
  };
  std::vector<Raw> raw;
  raw.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, (length - pos) / 2)));
  for (std::uint64_t i = 0; i < n; ++i) {
    if (pos + 2 > length) return fail("truncated BOC (descriptor)");
    const std::uint8_t d1 = bytes[pos];
    const std::uint8_t d2 = bytes[pos + 1];
    pos += 2;
    if ((d1 & 8) != 0) return fail("exotic cells are not supported");
    const std::size_t data_length = (d2 + 1u) / 2;
    if (pos + data_length > length) return fail("truncated BOC (data)");
    std::size_t bits = 8 * (d2 / 2u);
    if (d2 % 2 != 0) {
      const std::uint8_t last = bytes[pos + data_length - 1];
      if (last == 0) return fail("invalid completion bit");
      bits += 7 - static_cast<std::size_t>(__builtin_ctz(last));
    }
    Raw cell{pos, bits, {}};
    pos += data_length;
    const unsigned ref_count = d1 & 7;
    if (pos + std::size_t{ref_count} * s > length) return fail("truncated BOC (header)");
    for (unsigned r = 0; r < ref_count; ++r, pos += s) cell.refs.push_back(get_uint(bytes, pos, s));
    raw.push_back(std::move(cell));
  }

  std::vector<CellRef> made(raw.size());
  for (std::size_t i = raw.size(); i-- > 0;) {
    std::vector<CellRef> refs;
    for (const std::uint64_t r : raw[i].refs) {
      if (r >= n || r <= i) return fail("invalid BOC ref index");
      refs.push_back(made[static_cast<std::size_t>(r)]);
    }
    const auto data = bytes.subspan(raw[i].data_at, (raw[i].bits + 7) / 8);
    Bytes packed(data.begin(), data.end());
    if (raw[i].bits % 8 != 0) packed.back() &= static_cast<std::uint8_t>(0xFF00 >> (raw[i].bits % 8));
    made[i] = std::make_shared<const Cell>(std::move(packed), raw[i].bits, std::move(refs));
  }
  if (root >= n) return fail("invalid BOC root index");
  return made[static_cast<std::size_t>(root)];
}

}  // namespace korvallin::wallet::ton
