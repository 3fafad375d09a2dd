// The four history parsers on replies shaped as each source answers, and the TON address texts.
#include <gtest/gtest.h>

#include "core/wallet/ton/history.hpp"
#include "core/wallet/tron/history.hpp"

namespace korvallin::wallet {
namespace {

using nlohmann::json;

const std::string kOwnRaw = "0:1c9cb2fcd95b06c05f47b9097e520c71863d928a2d46ab5f72f481a059b6130f";
const std::string kOwnBounceable = "EQAcnLL82VsGwF9HuQl-Ugxxhj2Sii1Gq19y9IGgWbYTDzhD";
const std::string kPeerRaw = "0:ca6e321c7cce9ecedf0a8ca2492ec8592494aa5fb5ce0387dff96ef6af982a3e";
const std::string kTron = "TACe5su5CBnhMUsUfPtf2D6qiSTy6EoMGj";
const std::string kTronHex = "41028a58874b91c9865b1a485a84bbec23e0cb2f95";
const std::string kPeerTron = "TMQjoFRWsXC2bhakby1ZPL5fEpaafEzUbx";
const std::string kPeerTronHex = "417d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d7d";

// "direction amount counterparty hash timestamp network/coin" per item.
std::vector<std::string> lines(const std::vector<WalletHistoryItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) {
    out.push_back(std::string(to_text(i.direction)) + " " + i.amount + " " + i.counterparty + " " + i.tx_hash + " " +
                  std::to_string(i.timestamp) + " " + std::string(to_text(i.network)) + "/" +
                  std::string(to_text(i.coin)));
  }
  return out;
}

TEST(TonAddressTexts, RawBecomesBounceableAndEverythingElseStays) {
  EXPECT_EQ(normalize_ton_address(kOwnRaw), kOwnBounceable);
  EXPECT_EQ(normalize_ton_address("0:1C9CB2FCD95B06C05F47B9097E520C71863D928A2D46AB5F72F481A059B6130F"), kOwnBounceable);
  for (const std::string& text : {kOwnBounceable, std::string(), "0:" + std::string(62, 'a'), std::string("1:xyz")}) {
    EXPECT_EQ(normalize_ton_address(text), text);
  }
  ton::TonAddress master{.workchain = -1};
  master.hash.fill(0xAB);
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "ab";
  EXPECT_EQ(format_raw_address(master), "-1:" + hex);
}

TEST(TonHistory, TransactionsListIncomingOrEachPaidOutMessage) {
  const json transactions = json::parse(R"([
    {"hash": "h-in", "now": 1700000300, "in_msg": {"source": ")" + kPeerRaw + R"(", "destination": "x", "value": "+5000000000"},
     "out_msgs": []},
    {"hash": "h-zero", "now": 1700000200, "in_msg": {"source": ")" + kPeerRaw + R"(", "value": "0"},
     "out_msgs": [{"destination": ")" + kPeerRaw + R"(", "value": "1000000000"}]},
    {"hash": "h-out", "now": 1700000100, "in_msg": {"source": null, "value": null},
     "out_msgs": [{"destination": ")" + kPeerRaw + R"(", "value": "1000000000"},
                  {"destination": "EQfriendly", "value": "1234567890"},
                  {"destination": "EQskipped", "value": "1", "decoded_opcode": "jetton_transfer"},
                  {"destination": "EQskipped", "value": "-1"}]},
    {"hash": "h-op", "now": 1700000050, "in_msg": {"source": "EQsome", "value": "7", "decoded_opcode": null}},
    {"hash": "h-num", "now": "1700000000", "in_msg": {"source": "EQsome", "value": 5000000000}},
    {"hash": "h-exp", "now": 1.5, "in_msg": {"source": "EQsome", "value": "5e9"}},
    "not an object"
  ])");
  const std::string peer = normalize_ton_address(kPeerRaw);
  EXPECT_EQ(lines(parse_ton_transactions(transactions, 9)), (std::vector<std::string>{
                                                                "in 5.00 " + peer + " h-in 1700000300 ton/ton",
                                                                "out 1.00 " + peer + " h-out 1700000100 ton/ton",
                                                                "out 1.23 EQfriendly h-out 1700000100 ton/ton",
                                                            }));
  EXPECT_TRUE(parse_ton_transactions(json::array(), 9).empty());
}

TEST(TonHistory, JettonTransfersMatchTheOwnerInAnyCase) {
  const std::string upper_own = "0:1C9CB2FCD95B06C05F47B9097E520C71863D928A2D46AB5F72F481A059B6130F";
  const json transfers = json::parse(R"([
    {"transaction_hash": "t1", "transaction_now": 1700000100, "amount": "1234567", "source": ")" + kPeerRaw +
                                     R"(", "destination": ")" + upper_own + R"("},
    {"transaction_hash": "t2", "transaction_now": 1700000090, "amount": "12ab", "source": ")" + kOwnRaw +
                                     R"(", "destination": ")" + kPeerRaw + R"("},
    {"transaction_hash": "t3", "transaction_now": "x", "amount": 3000000, "source": ")" + kOwnRaw +
                                     R"(", "destination": ")" + kOwnRaw + R"("},
    {"transaction_hash": "t4", "transaction_now": 1, "amount": "1", "source": "a", "destination": "b"}
  ])");
  const std::string peer = normalize_ton_address(kPeerRaw);
  EXPECT_EQ(lines(parse_ton_jetton_transfers(transfers, kOwnRaw, 6)), (std::vector<std::string>{
                                                                          "in 1.23 " + peer + " t1 1700000100 ton/usdt",
                                                                          "out 0.00 " + peer + " t2 1700000090 ton/usdt",
                                                                          "in 3.00 " + kOwnBounceable + " t3 0 ton/usdt",
                                                                      }));
}

TEST(TronHistory, TrxTransfersAreReadFromTheFirstContract) {
  const auto transfer = [](const std::string& id, const json& amount, const std::string& owner, const std::string& to,
                           const char* type = "TransferContract") {
    return json{{"txID", id},
                {"block_timestamp", 1700000000999},
                {"raw_data", {{"contract", {{{"type", type}, {"parameter", {{"value", {{"amount", amount},
                                                                                       {"owner_address", owner},
                                                                                       {"to_address", to}}}}}}}}}}};
  };
  const json transactions = json::array({
      transfer("x-in", 1500000, kPeerTronHex, kTronHex),
      transfer("x-out", 5, kTronHex, "41abcd"),
      transfer("x-self", 2000000, kTronHex, kTronHex),
      transfer("x-string", "1500000", kPeerTronHex, kTronHex),
      transfer("x-other", 1500000, kPeerTronHex, kTronHex, "TriggerSmartContract"),
      json{{"txID", "x-bare"}},
  });
  EXPECT_EQ(lines(parse_trx_transactions(transactions, kTronHex, 6)), (std::vector<std::string>{
                                                                          "in 1.50 " + kPeerTron + " x-in 1700000000 trc/ton",
                                                                          "out 0.00 41abcd x-out 1700000000 trc/ton",
                                                                          "out 2.00 " + kTron + " x-self 1700000000 trc/ton",
                                                                      }));
}

TEST(TronHistory, Trc20TransfersCompareTheAddressExactly) {
  const json transfers = json::parse(R"([
    {"transaction_id": "c1", "block_timestamp": 1700000000999, "from": ")" + kPeerTron + R"(", "to": ")" + kTron +
                                     R"(", "value": "2500000", "token_info": {"symbol": "USDT"}},
    {"transaction_id": "c2", "block_timestamp": -1500, "from": ")" + kTron + R"(", "to": ")" + kPeerTron +
                                     R"(", "value": 7},
    {"transaction_id": "c3", "block_timestamp": 1, "from": "tace5su5cbnhmusufptf2d6qisty6eomgj", "to": "x", "value": "1"}
  ])");
  EXPECT_EQ(lines(parse_trc20_transfers(transfers, kTron, 6)), (std::vector<std::string>{
                                                                   "in 2.50 " + kPeerTron + " c1 1700000000 trc/usdt",
                                                                   "out 0.00 " + kPeerTron + " c2 -1 trc/usdt",
                                                               }));
}

}  // namespace
}  // namespace korvallin::wallet
