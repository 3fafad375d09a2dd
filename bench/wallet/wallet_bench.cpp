// Aims: BIP-39 seed 5 ms, both derivations 1 ms, bag serialise and parse of a transfer
// message 50 us, cell hash of the 20-cell wallet code 20 us, signing a TON or TRON transfer 1 ms.
#include <benchmark/benchmark.h>

#include "core/encoding/base64.hpp"
#include "core/wallet/domain/keys.hpp"
#include "core/wallet/ton/boc.hpp"
#include "core/wallet/ton/contracts.hpp"
#include "core/wallet/ton/wallet_code.hpp"

namespace korvallin::wallet {
namespace {

const std::vector<std::string> kWords = mnemonic_from_entropy(std::vector<std::uint8_t>(16, 0xA5));

const Seed& fixed_seed() {
  static const Seed seed = seed_from_words(kWords).value();
  return seed;
}

void BM_Bip39Seed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(seed_from_words(kWords));
}
BENCHMARK(BM_Bip39Seed)->Unit(benchmark::kMillisecond);

void BM_DeriveBothKeys(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(derive_wallet_keys(fixed_seed(), DataKey::generate().value()));
}
BENCHMARK(BM_DeriveBothKeys)->Unit(benchmark::kMicrosecond);

ton::SignedTransfer transfer() {
  const UnlockedKeys keys = derive_wallet_keys(fixed_seed(), DataKey::generate().value()).value();
  const ton::OutgoingMessage message{ton::v4_wallet_address(keys.v4).value(), 1'500'000'000, true, std::nullopt};
  return ton::build_v5_transfer(keys.v5, keys.ton.secret, 7, false, 1'767'225'600, std::span(&message, 1)).value();
}

void BM_TransferBocSerialiseAndParse(benchmark::State& state) {
  const ton::CellRef root = ton::parse_boc(transfer().boc).value();
  for (auto _ : state) benchmark::DoNotOptimize(ton::parse_boc(ton::serialize_boc(*root).value()));
}
BENCHMARK(BM_TransferBocSerialiseAndParse)->Unit(benchmark::kMicrosecond);

void BM_V4CodeBocSerialiseAndParse(benchmark::State& state) {
  const ton::CellRef root = ton::parse_boc(encoding::base64_decode(ton::kWalletV4R2CodeBase64).value()).value();
  for (auto _ : state) benchmark::DoNotOptimize(ton::parse_boc(ton::serialize_boc(*root).value()));
}
BENCHMARK(BM_V4CodeBocSerialiseAndParse)->Unit(benchmark::kMicrosecond);

void BM_V4CodeCellHash(benchmark::State& state) {
  const ton::CellRef root = ton::parse_boc(encoding::base64_decode(ton::kWalletV4R2CodeBase64).value()).value();
  for (auto _ : state) benchmark::DoNotOptimize(ton::cell_hash(*root));
}
BENCHMARK(BM_V4CodeCellHash)->Unit(benchmark::kMicrosecond);

void BM_BuildV5Transfer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(transfer());
}
BENCHMARK(BM_BuildV5Transfer)->Unit(benchmark::kMicrosecond);

// Signing one transfer with keys already unlocked, as a send does (aim: under 1 ms each).
void BM_SignV5Transfer(benchmark::State& state) {
  const UnlockedKeys keys = derive_wallet_keys(fixed_seed(), DataKey::generate().value()).value();
  const ton::OutgoingMessage message{ton::v4_wallet_address(keys.v4).value(), 1'500'000'000, true, std::nullopt};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ton::build_v5_transfer(keys.v5, keys.ton.secret, 7, true, 1'767'225'600, std::span(&message, 1)));
  }
}
BENCHMARK(BM_SignV5Transfer)->Unit(benchmark::kMicrosecond);

void BM_SignTronTxid(benchmark::State& state) {
  const UnlockedKeys keys = derive_wallet_keys(fixed_seed(), DataKey::generate().value()).value();
  const std::string txid(64, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(sign_tron_transaction(keys.tron, txid));
}
BENCHMARK(BM_SignTronTxid)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvallin::wallet
