// The relay road's readers of the server's relay records (prepare, submit, status), for a TON
// transfer of a real restored wallet: the input's first byte picks the context ("chat" when odd),
// the rest scripts the server's replies in turn (see canned_transport.hpp); the chains answer a
// wallet at seqno 4. Promises: the same replies give the same outcome; a hash is one a status
// record held; once the server took the prepare the transfer is never "declined" (the caller
// would send it again by the direct road).
#include <string>

#include "canned_transport.hpp"
#include "core/api/client.hpp"
#include "core/json/bounded_json.hpp"
#include "core/secure/token_store.hpp"
#include "core/wallet/service/wallet_lifecycle.hpp"
#include "core/wallet/transfer/relay_transfer.hpp"
#include "fuzz_check.hpp"
#include "tests/temp_dir.hpp"

namespace {

using namespace korvallin::wallet;
using korvallin::WalletService;
using korvallin::fuzz::CannedReply;
using korvallin::fuzz::require;

constexpr std::string_view kPhrase = "pass artist pottery enable foil fatigue pencil crystal produce grace hill gadget";
constexpr std::string_view kPeerTon = "EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF";
// Every chain read of a TON transfer finds it here: the indexer's seqno, the TON HTTP API's
// state and its seqno get-method.
constexpr std::string_view kChainState =
    R"({"seqno":4,"ok":true,"result":{"state":"active"},"exit_code":0,"stack":[{"type":"num","value":"0x4"}]})";

struct Road {
  korvallin::testing::TempDir folder{"fuzz-relay"};
  std::shared_ptr<korvallin::api::ApiClient> client;
  std::unique_ptr<WalletService> service;
  std::shared_ptr<AccountWallet> wallet;
  ChainConfigs chains;

  Road() {
    const auto executor = korvallin::fuzz::harness_loop().get_executor();
    auto store = korvallin::open_token_store(
        folder.path() / "session",
        {.key_file = folder.path() / "session.key", .machine_id_file = folder.path() / "machine-id"});
    require(store.has_value(), "the token store opens");
    client = korvallin::api::new_api_client(executor, "https://server.test", *store);
    (void)client->set_tokens({.access_token = "access", .refresh_token = "refresh"});
    WalletService::Options options;
    options.protection.key_file = folder.path() / "protection.key";
    options.protection.machine_id_file = folder.path() / "machine-id";
    service = std::make_unique<WalletService>(folder.path() / "wallet", options);
    require(restore(*service, "ann", WalletMode::kStandard, kPhrase).has_value(), "the wallet is restored");
    auto opened = service->account_wallet_dir("ann");
    require(opened.has_value(), "the wallet opens");
    wallet = *opened;
    const ChainHttp http{
        .client = std::make_shared<const korvallin::api::HttpTransport>(executor, korvallin::api::HttpSettings{}),
        .wait = [](std::chrono::milliseconds) -> boost::asio::awaitable<void> { co_return; }};
    chains = {.ton = {"https://ton.test/v2", "https://ton.test/v3", std::nullopt, http},
              .indexer = {"https://indexer.test", "indexer-key", http},
              .tron = {"https://tron.test", std::nullopt, http}};
  }
};

// The relay's replies in turn; the chains' every time.
void answer(const std::vector<CannedReply>& relay) {
  korvallin::fuzz::answer_requests_with(
      [turn = korvallin::fuzz::InTurn(relay)](const korvallin::api::HttpRequest& request) mutable {
        if (!request.url.starts_with("https://server.test")) return CannedReply{200, std::string(kChainState)};
        return turn.next();
      });
}

std::string outcome_text(const korvallin::Result<std::optional<std::string>>& outcome) {
  if (!outcome) return "failed: " + outcome.error().display();
  return *outcome ? "hash " + **outcome : "declined";
}

std::string relay_once(Road& road, const std::string& context, const std::vector<CannedReply>& replies) {
  answer(replies);
  std::chrono::steady_clock::duration elapsed{};
  RelayTiming timing{.now = [&] { return std::chrono::steady_clock::time_point(elapsed); },
                     .wait = [&](std::chrono::milliseconds pause) -> boost::asio::awaitable<void> {
                       elapsed += pause;
                       co_return;
                     }};
  RelayRequest request{.network = WalletNetwork::kTon,
                       .coin = WalletCoin::kNative,
                       .context = context,
                       .to_address = std::string(kPeerTon),
                       .amount = "1.5",
                       .memo = std::nullopt};
  return outcome_text(
      korvallin::fuzz::run_to_end(relay_transfer(*road.client, road.chains, *road.wallet, request, timing)));
}

bool held_as_hash(const std::vector<CannedReply>& replies, std::string_view hash) {
  for (const auto& reply : replies) {
    const auto record = korvallin::parse_bounded_json(reply.body);
    if (record && record->is_object() && record->contains("txHash") && (*record)["txHash"] == hash) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Road road;
  const std::string context = data[0] % 2 == 1 ? "chat" : "wallet";
  const auto replies = korvallin::fuzz::read_reply_script(korvallin::fuzz::as_text(data + 1, size - 1));
  const std::string outcome = relay_once(road, context, replies);
  require(outcome == relay_once(road, context, replies), "the same replies give the same outcome");
  if (outcome.starts_with("hash ")) require(held_as_hash(replies, outcome.substr(5)), "a hash a status record held");
  const bool prepared = replies.front().status >= 200 && replies.front().status <= 299;
  require(!(prepared && outcome == "declined"), "a prepared transfer is never declined");
  return 0;
}
