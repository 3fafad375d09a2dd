// Mutations of valid bags: the parser must answer every one with a root or an error, never
// read outside the input (checked by the sanitizer build) and never hold more cells than
// the input can describe. KORVALLIN_FUZZ_CASES sets the case count for longer runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "core/encoding/base64.hpp"
#include "core/wallet/ton/boc.hpp"
#include "core/wallet/ton/wallet_code.hpp"
#include "fixtures.hpp"

namespace korvallin::wallet::ton {
namespace {

std::size_t case_count() {
  const char* text = std::getenv("KORVALLIN_FUZZ_CASES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 20'000;
}

std::vector<Bytes> seed_bags() {
  std::vector<Bytes> bags{encoding::base64_decode(kWalletV4R2CodeBase64).value(), testing::unhex(kWalletV5R1CodeHex)};
  for (const auto& transfer : testing::load_fixture("wallet_fixture.json", "transfers")) {
    bags.push_back(encoding::base64_decode(transfer["boc"].get<std::string>()).value());
  }
  return bags;
}

Bytes mutate(Bytes bag, std::mt19937_64& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !bag.empty(); ++e) {
    const std::size_t at = rng() % bag.size();
    switch (rng() % 5) {
      case 0:
        bag[at] = static_cast<std::uint8_t>(rng());
        break;  // any byte
      case 1:
        bag[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;  // one bit
      case 2:
        bag.resize(at);
        break;  // cut short
      case 3:
        bag.insert(bag.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
        break;
      default:  // the header
        if (bag.size() > 4)
          bag[4 + rng() % std::min<std::size_t>(bag.size() - 4, 12)] = static_cast<std::uint8_t>(rng());
        break;
    }
  }
  return bag;
}

TEST(BocFuzz, EveryMutationParsesOrFailsWithinTheInput) {
  const std::vector<Bytes> seeds = seed_bags();
  std::mt19937_64 rng(0x5EED);
  std::size_t parsed = 0;
  for (std::size_t i = 0; i < case_count(); ++i) {
    const Bytes bag = mutate(seeds[i % seeds.size()], rng);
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
