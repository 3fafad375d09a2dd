#include "core/wallet/ton/boc.hpp"

#include <gtest/gtest.h>

#include "core/encoding/base64.hpp"
#include "core/wallet/ton/checksums.hpp"
#include "core/wallet/ton/wallet_code.hpp"
#include "fixtures.hpp"

namespace korvallin::wallet::ton {
namespace {

using testing::hex;
using testing::unhex;

Cell build(CellBuilder b) { return std::move(b).build().value(); }

// A chain of `count` distinct cells, each referencing the next.
Cell chain(std::size_t count) {
  std::optional<Cell> tail;
  for (std::size_t i = 0; i < count; ++i) {
    CellBuilder b;
    b.store_uint(i, 16);
    if (tail) {
      EXPECT_TRUE(b.store_ref(std::move(*tail)).has_value());
    }
    tail = build(std::move(b));
  }
  return std::move(*tail);
}

std::string parse_error(const Bytes& bytes) {
  const auto parsed = parse_boc(bytes);
  return parsed ? "parsed" : parsed.error().detail();
}

TEST(Checksums, MatchTheCheckValues) {
  const std::string_view text = "123456789";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(crc32c(bytes), 0xE3069283u);
  EXPECT_EQ(crc16_xmodem(bytes), 0x31C3);
}

TEST(Boc, WritesTheEmptyCellAsSeventeenBytes) {
  EXPECT_EQ(hex(serialize_boc(Cell({}, 0, {})).value()),
            "b5ee9c72410101010002000000"
            "4cacb9cd");
}

TEST(Boc, WritesAnAddressCellWithItsCompletionTag) {
  CellBuilder b;
  TonAddress address{};
  address.hash.fill(0xFF);
  b.store_address(address);
  const Bytes boc = serialize_boc(build(std::move(b))).value();
  EXPECT_EQ(boc[9], 36);          // tot_cells_size
  EXPECT_EQ(boc[11], 0x00);       // d1
  EXPECT_EQ(boc[12], 0x43);       // d2
  EXPECT_EQ(boc[12 + 34], 0xF0);  // the last three hash bits, then the tag
  EXPECT_EQ(boc.size(), 51u);
}

TEST(Boc, WritesASharedSubtreeOnce) {
  auto leaf = [] {
    CellBuilder b;
    b.store_uint(0xAB, 8);
    return build(std::move(b));
  };
  auto parent = [&](std::uint8_t tag) {
    CellBuilder b;
    b.store_uint(tag, 8);
    EXPECT_TRUE(b.store_ref(leaf()).has_value());
    return build(std::move(b));
  };
  CellBuilder root;
  ASSERT_TRUE(root.store_ref(parent(1)).has_value());
  ASSERT_TRUE(root.store_ref(parent(2)).has_value());
  const Bytes boc = serialize_boc(build(std::move(root))).value();
  EXPECT_EQ(boc[6], 4);  // root, two parents, one leaf
  // Root 0, the parents 1 and 2, the leaf 3, named by both parents.
  EXPECT_EQ(hex(std::span(boc).subspan(11, 4 + 4 + 4 + 3)),
            "02000102"
            "01020103"
            "01020203"
            "0002ab");
}

TEST(Boc, WidensCellNumbersFrom256Cells) {
  for (const auto& [count, width] : {std::pair{255u, 1}, std::pair{256u, 2}}) {
    const Cell root = chain(count);
    const Bytes boc = serialize_boc(root).value();
    EXPECT_EQ(boc[4], 0x40 | width) << count;
    EXPECT_EQ(cell_hash(*parse_boc(boc).value()), cell_hash(root));
  }
}

TEST(Boc, ReadsTheBuiltInCodeBags) {
  const auto v4 = encoding::base64_decode(kWalletV4R2CodeBase64).value();
  const auto v5 = testing::unhex(kWalletV5R1CodeHex);
  EXPECT_EQ(v4.size(), 736u);
  EXPECT_EQ(v4[4], 0x01);
  EXPECT_EQ(v5.size(), 657u);
  EXPECT_EQ(v5[4], 0x41);
  for (const Bytes& bag : {v4, v5}) {
    const CellRef root = parse_boc(bag).value();
    EXPECT_EQ(root->bit_count(), 80u);
    EXPECT_EQ(root->refs().size(), 1u);
    EXPECT_EQ(tree_hashes(*root).size(), 20u);
  }
  Bytes bad_crc = v5;
  bad_crc.back() ^= 0xFF;
  EXPECT_EQ(cell_hash(*parse_boc(bad_crc).value()), cell_hash(*parse_boc(v5).value()));
}

TEST(Boc, SkipsTheIndexAndRefusesOtherMagics) {
  // Empty cell with the index flag and one 1-byte offset entry after the root list.
  EXPECT_EQ(parse_error(unhex("b5ee9c728101010100020002"
                              "0000")),
            "parsed");
  EXPECT_EQ(parse_error(unhex("68ff65f3010101010002000000")), "not a supported BOC (bad magic)");
  EXPECT_EQ(parse_error(unhex("b5ee9c7241")), "not a supported BOC (bad magic)");
}

TEST(Boc, ReadsCompletionBytes) {
  // d2 = 3: two bytes of data, the second holding only the tag.
  const CellRef cell = parse_boc(unhex("b5ee9c7241010101000400"
                                       "0003ab80"))
                           .value();
  EXPECT_EQ(cell->bit_count(), 8u);
  EXPECT_EQ(hex(cell->data_bytes()), "ab");
  const CellRef seven = parse_boc(unhex("b5ee9c7241010101000300"
                                        "0001ab"))
                            .value();
  EXPECT_EQ(seven->bit_count(), 7u);
}

TEST(Boc, RefusesMalformedBagsWithTheirTexts) {
  const std::string one = "b5ee9c7241010101000200";  // header of a one-cell bag, root 0
  const std::string two = "b5ee9c7241010201000200";
  const std::pair<std::string, const char*> cases[] = {
      {"b5ee9c724101", "truncated BOC (header)"},
      {"b5ee9c72410101010002", "truncated BOC (header)"},
      {one, "truncated BOC (descriptor)"},
      {two + "0000", "truncated BOC (descriptor)"},
      {"b5ee9c724101ff01000200"
       "0000",
       "truncated BOC (descriptor)"},
      {one + "0800", "exotic cells are not supported"},
      {one + "0004ab", "truncated BOC (data)"},
      {one + "000100", "invalid completion bit"},
      {one + "0100", "truncated BOC (header)"},
      {one + "010000", "invalid BOC ref index"},  // itself
      {one + "010001", "invalid BOC ref index"},  // n
      {two + "0000"
             "010000",
       "invalid BOC ref index"},                             // backwards
      {"b5ee9c7241010001000000", "invalid BOC root index"},  // no cells
      {"b5ee9c7241010101000201"
       "0000",
       "invalid BOC root index"},
  };
  for (const auto& [bag, text] : cases) EXPECT_EQ(parse_error(unhex(bag)), text) << bag;
}

TEST(Boc, RoundTripsBuiltTrees) {
  CellBuilder b;
  b.store_uint(0x1234, 13);
  ASSERT_TRUE(b.store_ref(chain(5)).has_value());
  ASSERT_TRUE(b.store_ref(Cell({}, 0, {})).has_value());
  const Cell root = build(std::move(b));
  EXPECT_EQ(cell_hash(*parse_boc(serialize_boc(root).value()).value()), cell_hash(root));
}

TEST(Boc, ParsesAndReleasesAChainOf100000Cells) {
  constexpr std::uint32_t kCount = 100'000;
  Bytes bag = unhex("b5ee9c724303");
  auto put3 = [&](std::uint32_t v) {
    for (int shift = 16; shift >= 0; shift -= 8) bag.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put3(kCount);
  put3(1);
  put3(0);
  put3((kCount - 1) * 5 + 2);
  put3(0);
  for (std::uint32_t i = 0; i + 1 < kCount; ++i) {
    bag.insert(bag.end(), {0x01, 0x00});
    put3(i + 1);
  }
  bag.insert(bag.end(), {0x00, 0x00});
  CellRef root = parse_boc(bag).value();
  EXPECT_EQ(cell_depth(*root), static_cast<std::uint16_t>(kCount - 1));  // depths are 16-bit
  root.reset();
}

}  // namespace
}  // namespace korvallin::wallet::ton
