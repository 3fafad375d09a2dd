// A bag of cells parses to a root or fails as an internal wallet error, reading only its input.
#include <algorithm>
#include <memory>
#include <span>

#include "core/wallet/ton/boc.hpp"
#include "core/wallet/ton/cell.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ton = korvallin::wallet::ton;
  using korvallin::fuzz::require;
  const auto root = ton::parse_boc(std::span(data, size));
  if (!root) {
    require(root.error().kind() == korvallin::WalletError::Kind::kInternal, "a bad bag is an internal error");
    return 0;
  }
  // Every cell takes at least two bytes of the bag (its descriptors).
  require(ton::tree_hashes(**root).size() <= size / 2, "no more cells than the bag can hold");
  return 0;
}
