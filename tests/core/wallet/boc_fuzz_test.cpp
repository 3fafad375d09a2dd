// Mutations of valid bags: the parser must answer every one with a root or an error, never
// read outside the input (checked by the sanitizer build) and never hold more cells than
// the input can describe.
#include <gtest/gtest.h>

#include <random>

#include "core/encoding/base64.hpp"
#include "core/wallet/ton/boc.hpp"
#include "core/wallet/ton/wallet_code.hpp"
#include "fixtures.hpp"
#include "fuzz_mutation.hpp"

namespace korvallin::wallet::ton {
namespace {

std::vector<Bytes> seed_bags() {
  std::vector<Bytes> bags{encoding::base64_decode(kWalletV4R2CodeBase64).value(), testing::unhex(kWalletV5R1CodeHex)};
  for (const auto& transfer : testing::load_fixture("wallet_fixture.json", "transfers")) {
    bags.push_back(encoding::base64_decode(transfer["boc"].get<std::string>()).value());
  }
  return bags;
}

// The generic edits, and one in five in the header, where the counts and sizes are.
Bytes mutate_bag(Bytes bag, std::mt19937_64& rng) {
  if (bag.size() > 4 && rng() % 5 == 0) {
    bag[4 + rng() % std::min<std::size_t>(bag.size() - 4, 12)] = static_cast<std::uint8_t>(rng());
    return bag;
  }
  return korvallin::testing::mutate(std::move(bag), rng);
}

TEST(BocFuzz, EveryMutationParsesOrFailsWithinTheInput) {
  const std::vector<Bytes> seeds = seed_bags();
  std::mt19937_64 rng(0x5EED);
  std::size_t parsed = 0;
  for (std::size_t i = 0; i < korvallin::testing::fuzz_case_count(20'000); ++i) {
    const Bytes bag = mutate_bag(seeds[i % seeds.size()], rng);
    // An exact-size heap copy, so any read past the end is caught by the sanitizer build.
    const auto input = std::make_unique<std::uint8_t[]>(bag.size());
    std::copy(bag.begin(), bag.end(), input.get());
    const auto root = parse_boc(std::span(input.get(), bag.size()));
    if (!root) {
      EXPECT_EQ(root.error().kind(), WalletError::Kind::kInternal);
      continue;
    }
    ++parsed;
    EXPECT_LE(tree_hashes(**root).size(), bag.size() / 2);
  }
  EXPECT_GT(parsed, 0u);
}

}  // namespace
}  // namespace korvallin::wallet::ton
