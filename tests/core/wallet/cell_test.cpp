#include "core/wallet/ton/cell.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "fixtures.hpp"

namespace korvallin::wallet::ton {
namespace {

using testing::hex;

std::string bits_of(const Cell& cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.bit_count(); ++i) out += cell.bit(i) ? '1' : '0';
  return out;
}

Cell build(CellBuilder b) { return std::move(b).build().value(); }

Cell cell_of_bits(std::string_view bits) {
  CellBuilder b;
  for (const char c : bits) b.store_bit(c == '1');
  return build(std::move(b));
}

TEST(CellBuilder, ClosesAt1023BitsAndRefusesTheFifthReferenceAtOnce) {
  CellBuilder full;
  full.store_uint(0, 100);
  for (int i = 0; i < 923; ++i) full.store_bit(true);
  EXPECT_EQ(std::move(full).build()->bit_count(), 1023u);

  CellBuilder over;
  for (int i = 0; i < 1024; ++i) over.store_bit(false);
  EXPECT_EQ(std::move(over).build().error().detail(), "cell exceeds 1023 bits");

  CellBuilder refs;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(refs.store_ref(Cell({}, 0, {})).has_value());
  const auto fifth = refs.store_ref(Cell({}, 0, {}));
  EXPECT_EQ(fifth.error().kind(), WalletError::Kind::kInternal);
  EXPECT_EQ(fifth.error().detail(), "cell cannot hold more than 4 references");
  EXPECT_FALSE(refs.store_shared_ref(std::make_shared<const Cell>(Cell({}, 0, {}))).has_value());

  CellBuilder three;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(three.store_ref(Cell({}, 0, {})).has_value());
  three.store_uint(5, 3);
  const Cell with_three = build(std::move(three));
  CellBuilder two;
  two.store_bit(true);
  ASSERT_TRUE(two.store_ref(Cell({}, 0, {})).has_value());
  ASSERT_TRUE(two.store_ref(Cell({}, 0, {})).has_value());
  EXPECT_EQ(two.append_cell(with_three).error().detail(), "cell cannot hold more than 4 references");
  EXPECT_EQ(two.ref_count(), 2u);
  EXPECT_EQ(two.bit_count(), 1u);
}

TEST(CellBuilder, StoresCoinsAsVariableLengthIntegers) {
  struct Case {
    Uint128 amount;
    std::string bits_hex;  // the data bytes with completion tag
    std::size_t bits;
  };
  const Uint128 max = (Uint128{1} << 120) - 1;
  const Case cases[] = {
      {0, "08", 4},
      {1, "1018", 12},
      {50'000'000, "402faf0808", 36},
      {max, std::string(30, 'f') + "f8", 124},
  };
  for (const Case& c : cases) {
    CellBuilder b;
    ASSERT_TRUE(b.store_coins(c.amount).has_value());
    const Cell cell = build(std::move(b));
    EXPECT_EQ(cell.bit_count(), c.bits);
    EXPECT_EQ(hex(cell.data_bytes()), c.bits_hex);
  }
  CellBuilder b;
  b.store_bit(true);
  EXPECT_EQ(b.store_coins(Uint128{1} << 120).error().detail(), "coin amount too large");
  EXPECT_EQ(b.bit_count(), 1u);
}

TEST(CellBuilder, StoresAddressesAsMsgAddress) {
  CellBuilder none;
  none.store_address(std::nullopt);
  EXPECT_EQ(bits_of(build(std::move(none))), "00");

  TonAddress address{.workchain = 0};
  address.hash.fill(0xAA);
  CellBuilder zero;
  zero.store_address(address);
  const Cell std_cell = build(std::move(zero));
  EXPECT_EQ(std_cell.bit_count(), 267u);
  EXPECT_EQ(bits_of(std_cell).substr(0, 11), "10000000000");

  address.workchain = -1;
  CellBuilder master;
  master.store_address(address);
  EXPECT_EQ(bits_of(build(std::move(master))).substr(3, 8), "11111111");
}

TEST(Cell, PacksDataWithTheCompletionTag) {
  EXPECT_EQ(hex(cell_of_bits("1010101").data_bytes()), "ab");
  EXPECT_EQ(hex(cell_of_bits("10101010").data_bytes()), "aa");
  EXPECT_TRUE(cell_of_bits("").data_bytes().empty());
}

TEST(Cell, HashesAsTheStandardRepresentation) {
  EXPECT_EQ(hex(cell_hash(Cell({}, 0, {}))), "96a296d224f285c67bee93c30f8a309157f0daa35dc5b87e410b78630a09cfc7");

  auto tree = [] {
    CellBuilder leaf;
    leaf.store_uint(0xBEEF, 16);
    CellBuilder root;
    root.store_bit(true);
    EXPECT_TRUE(root.store_ref(build(std::move(leaf))).has_value());
    return build(std::move(root));
  };
  EXPECT_EQ(cell_hash(tree()), cell_hash(tree()));
  EXPECT_EQ(cell_depth(tree()), 1);

  // A child referenced twice contributes its depth and hash twice.
  const auto child = std::make_shared<const Cell>(cell_of_bits("1"));
  CellBuilder twice;
  ASSERT_TRUE(twice.store_shared_ref(child).has_value());
  ASSERT_TRUE(twice.store_shared_ref(child).has_value());
  const Hash child_hash = cell_hash(*child);
  Bytes repr{0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (int i = 0; i < 2; ++i) repr.insert(repr.end(), child_hash.begin(), child_hash.end());
  Hash expected{};
  SHA256(repr.data(), repr.size(), expected.data());
  EXPECT_EQ(cell_hash(build(std::move(twice))), expected);
}

TEST(CellReader, ReadsMsgAddressesAndRefusesOtherVariants) {
  struct Case {
    const char* bits;
    const char* error;  // empty when the read succeeds
  };
  const Case failures[] = {
      {"01", "unsupported MsgAddress variant"},        {"11", "unsupported MsgAddress variant"},
      {"101", "anycast addresses are not supported"},  {"1", "cell reader: out of bits"},
      {"100000000001111", "cell reader: out of bits"},
  };
  for (const Case& c : failures) {
    const Cell cell = cell_of_bits(c.bits);
    EXPECT_EQ(CellReader(cell).read_msg_address().error().detail(), c.error) << c.bits;
  }
  const Cell none = cell_of_bits("00111");
  CellReader none_reader(none);
  EXPECT_EQ(none_reader.read_msg_address().value(), std::nullopt);
  EXPECT_EQ(none_reader.position(), 2u);

  TonAddress address{.workchain = -1};
  for (std::size_t i = 0; i < 32; ++i) address.hash[i] = static_cast<std::uint8_t>(i * 7);
  CellBuilder b;
  b.store_address(address);
  b.store_uint(3, 2);
  const Cell cell = build(std::move(b));
  EXPECT_EQ(CellReader(cell).read_msg_address().value(), address);
}

}  // namespace
}  // namespace korvallin::wallet::ton
