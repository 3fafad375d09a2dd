#include "core/wallet/ton/contracts.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "core/encoding/base64.hpp"
#include "core/wallet/ton/boc.hpp"
#include "core/wallet/ton/message_bodies.hpp"
#include "fixtures.hpp"

namespace korvallin::wallet::ton {
namespace {

using testing::hex;
using testing::unhex;
using testing::unhex_array;

struct FixedWallet {
  nlohmann::json fixture = testing::load_fixture("wallet_fixture.json");
  SigningKey key;
  TonWalletParams v4;
  TonWalletParams v5;

  FixedWallet() {
    key.bytes = unhex_array<32>(fixture["ton_private_key"].get<std::string>());
    const auto public_key = unhex_array<32>(fixture["ton_public_key"].get<std::string>());
    v4 = {public_key, kV4WalletId, 0};
    v5 = {public_key, kV5WalletId, 0};
  }
};

TonAddress raw(const nlohmann::json& text) {
  const std::string s = text.get<std::string>();
  return {static_cast<std::int8_t>(std::stoi(s.substr(0, s.find(':')))), unhex_array<32>(s.substr(s.find(':') + 1))};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string leading_bits(const Cell& cell, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += cell.bit(i) ? '1' : '0';
  return out;
}

// The message body of the fixture: a comment or a jetton transfer.
std::optional<Cell> body_of(const nlohmann::json& message) {
  if (message.contains("comment")) return build_comment_cell(bytes_of(message["comment"].get<std::string>())).value();
  if (!message.contains("jetton")) return std::nullopt;
  const auto& jetton = message["jetton"];
  const std::string comment = jetton["comment"].get<std::string>();
  return build_jetton_transfer_body(std::stoull(jetton["amount"].get<std::string>()), raw(jetton["destination"]),
                                    raw(jetton["response_destination"]), bytes_of(comment))
      .value();
}

TEST(WalletContracts, CodeCellsHashToThePublishedValues) {
  const FixedWallet wallet;
  const Cell v4 = v4_state_init(wallet.v4).value();
  const Cell v5 = v5_state_init(wallet.v5).value();
  EXPECT_EQ(hex(cell_hash(*v4.refs()[0])), "feb5ff6820e2ff0d9483e7e0d62c817d846789fb4ae580c878866d959dabd5c0");
  EXPECT_EQ(hex(cell_hash(*v5.refs()[0])), "20834b7b72b112147e1b2fb457b84e74d1a30f04f737d4f62a668e9552d2b72f");
  EXPECT_EQ(leading_bits(v4, v4.bit_count()), "00110");
  EXPECT_EQ(v4.refs()[1]->bit_count(), 321u);
  EXPECT_EQ(v5.refs()[1]->bit_count(), 322u);
  EXPECT_TRUE(v5.refs()[1]->bit(0));
  EXPECT_NE(cell_hash(v4), cell_hash(v5));
}

TEST(WalletContracts, AddressesMatchTheFixedWallet) {
  const FixedWallet wallet;
  EXPECT_EQ(v4_wallet_address(wallet.v4).value(), raw(wallet.fixture["v4_address_raw"]));
  EXPECT_EQ(v5_wallet_address(wallet.v5).value(), raw(wallet.fixture["v5_address_raw"]));
}

TEST(WalletContracts, SignedTransfersMatchTheFixtures) {
  const FixedWallet wallet;
  for (const auto& t : wallet.fixture["transfers"]) {
    SCOPED_TRACE(t.dump().substr(0, 80));
    const auto& m = t["message"];
    const OutgoingMessage message{raw(m["destination"]), std::stoull(m["amount"].get<std::string>()),
                                  m["bounce"].get<bool>(), body_of(m)};
    const bool v4 = t["contract"] == "v4";
    const auto seqno = t["seqno"].get<std::uint32_t>();
    const auto valid_until = t["valid_until"].get<std::uint32_t>();
    const bool deployed = t["deployed"].get<bool>();
    const SignedTransfer built =
        (v4 ? build_v4_transfer(wallet.v4, wallet.key, seqno, deployed, valid_until, message)
            : build_v5_transfer(wallet.v5, wallet.key, seqno, deployed, valid_until, std::span(&message, 1)))
            .value();
    EXPECT_EQ(hex(built.message_hash), t["message_hash"].get<std::string>());
    const CellRef ours = parse_boc(built.boc).value();
    EXPECT_EQ(cell_hash(*ours), built.message_hash);
    const CellRef theirs = parse_boc(encoding::base64_decode(t["boc"].get<std::string>()).value()).value();
    EXPECT_EQ(cell_hash(*theirs), built.message_hash);

    // External message: init 1 1 with the state init first unless deployed.
    const std::size_t init_at = 2 + 2 + 267 + 4;
    EXPECT_EQ(leading_bits(*ours, init_at + (deployed ? 2 : 3)).substr(init_at), deployed ? "01" : "111");
    ASSERT_EQ(ours->refs().size(), deployed ? 1u : 2u);
    if (!deployed) {
      const Cell state = (v4 ? v4_state_init(wallet.v4) : v5_state_init(wallet.v5)).value();
      EXPECT_EQ(cell_hash(*ours->refs()[0]), cell_hash(state));
    }

    // The signature covers the unsigned request: first 512 bits in v4, last 512 in v5.
    const Cell& request = *ours->refs().back();
    EXPECT_EQ(request.bit_count(), v4 ? 624u : 642u);
    const Bytes request_bytes = request.data_bytes();
    Bytes signature(64);
    CellBuilder unsigned_builder;
    for (std::size_t i = 0; i < request.bit_count(); ++i) {
      const bool in_signature = v4 ? i < 512 : i >= 130;
      if (in_signature) {
        const std::size_t s = v4 ? i : i - 130;
        if (request.bit(i)) signature[s / 8] |= static_cast<std::uint8_t>(0x80 >> (s % 8));
      } else {
        unsigned_builder.store_bit(request.bit(i));
      }
    }
    for (const CellRef& ref : request.refs()) ASSERT_TRUE(unsigned_builder.store_shared_ref(ref).has_value());
    const Hash signed_hash = cell_hash(std::move(unsigned_builder).build().value());
    EXPECT_EQ(crypto_sign_verify_detached(signature.data(), signed_hash.data(), signed_hash.size(),
                                          wallet.v4.public_key.data()),
              0);
  }
}

TEST(WalletContracts, V5OutListsHoldOneActionPerMessage) {
  const FixedWallet wallet;
  const OutgoingMessage message{raw(wallet.fixture["usdt_master_raw"]), 1, false, std::nullopt};
  for (const std::size_t count : {1u, 255u}) {
    const std::vector<OutgoingMessage> messages(count, message);
    const auto built = build_v5_transfer(wallet.v5, wallet.key, 1, true, 100, messages).value();
    const CellRef root = parse_boc(built.boc).value();
    std::size_t list_cells = 1;
    for (const Cell* action = root->refs()[0]->refs()[0].get(); !action->refs().empty();
         action = action->refs()[0].get())
      ++list_cells;
    EXPECT_EQ(list_cells, count + 1);
  }
  for (const std::size_t count : {0u, 256u}) {
    const std::vector<OutgoingMessage> messages(count, message);
    EXPECT_EQ(build_v5_transfer(wallet.v5, wallet.key, 1, true, 100, messages).error().detail(),
              count == 0 ? "v5 transfer: no outgoing messages" : "v5 transfer: more than 255 out actions");
  }
}

TEST(WalletContracts, InternalMessageWithoutBodyEndsInTwoZeroBits) {
  const Cell cell = build_message_cell({TonAddress{}, 50'000'000, true, std::nullopt}).value();
  EXPECT_TRUE(cell.refs().empty());
  EXPECT_EQ(leading_bits(cell, 4), "0110");
  EXPECT_FALSE(cell.bit(cell.bit_count() - 1));
  EXPECT_FALSE(cell.bit(cell.bit_count() - 2));
  EXPECT_EQ(cell.bit_count(), 4 + 2 + 267 + 36 + 1 + 4 + 4 + 64 + 32 + 1 + 1u);
  EXPECT_EQ(build_message_cell({TonAddress{}, Uint128{1} << 120, true, std::nullopt}).error().detail(),
            "coin amount too large");
}

TEST(MessageBodies, CommentsFitUpTo123Bytes) {
  EXPECT_EQ(build_comment_cell(bytes_of(std::string(123, 'a'))).value().bit_count(), 1016u);
  EXPECT_EQ(build_comment_cell(bytes_of(std::string(124, 'a'))).error().detail(), "cell exceeds 1023 bits");
  std::string cyrillic;
  for (int i = 0; i < 62; ++i) cyrillic += "ж";
  EXPECT_EQ(build_comment_cell(bytes_of(cyrillic)).error().detail(), "cell exceeds 1023 bits");
}

TEST(MessageBodies, JettonTransferForwardsOneNanotonOnlyWithAComment) {
  const FixedWallet wallet;
  const TonAddress to = raw(wallet.fixture["v4_address_raw"]);
  const Cell plain = build_jetton_transfer_body(2'500'000, to, to, std::nullopt).value();
  EXPECT_TRUE(plain.refs().empty());
  EXPECT_EQ(plain.bit_count(), 32 + 64 + 28 + 267 + 267 + 1 + 4 + 1u);
  const std::string comment = wallet.fixture["transfers"][3]["message"]["jetton"]["comment"].get<std::string>();
  const auto& jetton = wallet.fixture["transfers"][3]["message"]["jetton"];
  const Cell with_comment = build_jetton_transfer_body(2'500'000, raw(jetton["destination"]),
                                                       raw(jetton["response_destination"]), bytes_of(comment))
                                .value();
  EXPECT_EQ(with_comment.refs().size(), 1u);
  EXPECT_EQ(hex(cell_hash(with_comment)), wallet.fixture["jetton_body_hash"].get<std::string>());
  EXPECT_EQ(hex(cell_hash(build_comment_cell(bytes_of(comment)).value())),
            wallet.fixture["comment_cell_hash"].get<std::string>());
}

TEST(JettonWalletAddress, OwnerStackAndAnswerRoundTrip) {
  const FixedWallet wallet;
  const TonAddress master = raw(wallet.fixture["usdt_master_raw"]);
  const std::string stack = owner_address_stack(master).value();
  EXPECT_EQ(stack, wallet.fixture["owner_address_stack"].get<std::string>());
  EXPECT_EQ(stack.size(), 68u);
  EXPECT_EQ(encoding::base64_decode(stack).value().size(), 51u);
  EXPECT_EQ(parse_jetton_wallet_address(stack).value(), master);

  CellBuilder none;
  none.store_address(std::nullopt);
  const auto none_bag = serialize_boc(std::move(none).build().value()).value();
  EXPECT_EQ(parse_jetton_wallet_address(encoding::base64_encode(none_bag)).error().detail(),
            "get_wallet_address returned addr_none");
  EXPECT_EQ(parse_jetton_wallet_address("not base64!").error().detail(),
            "jetton wallet address decode: length is not a multiple of 4");
  EXPECT_EQ(parse_jetton_wallet_address("AAAA").error().detail(), "not a supported BOC (bad magic)");
}

}  // namespace
}  // namespace korvallin::wallet::ton
