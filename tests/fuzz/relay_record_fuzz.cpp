// The relay road's readers of the server's relay records (prepare, submit, status), for a TON
// transfer of a real restored wallet: the input's first byte picks the context ("chat" when odd),
// the rest scripts the server's replies in turn (see canned_transport.hpp; "000 " drops the
// connection); the chains answer a wallet at seqno 4. Promises: the same replies give the same
// outcome; a hash is one a status record held (never the submit's reply); once the server took
// the prepare the transfer is never "declined" (the caller would send it again by the direct
// road); once a submit went out the send never ends in a plain failure unless the relay said it
// holds nothing; every submit carries the same signed transfer, and resends keep the pacing.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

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

enum class Asked { prepare, submit, status, other };

// One request to the server and the reply it got, at the injected clock's time.
struct Exchange {
  Asked asked = Asked::other;
  CannedReply reply;
  std::string payload;  // a submit's signed transfer
  std::chrono::milliseconds at{};
};

Asked asked_of(const std::string& url) {
  if (url.ends_with("/wallet/relay/prepare")) return Asked::prepare;
  if (url.ends_with("/submit")) return Asked::submit;
  if (url.ends_with("/status")) return Asked::status;
  return Asked::other;  // a renewal of the sign-in
}

struct Run {
  korvallin::Result<std::optional<std::string>> outcome = std::nullopt;
  std::vector<Exchange> exchanges;
};

std::string outcome_text(const korvallin::Result<std::optional<std::string>>& outcome) {
  if (!outcome) return "failed: " + outcome.error().display();
  return *outcome ? "hash " + **outcome : "declined";
}

Run relay_once(Road& road, const std::string& context, const std::vector<CannedReply>& replies) {
  Run run;
  std::chrono::milliseconds elapsed{};
  korvallin::fuzz::answer_requests_with(
      [&, turn = korvallin::fuzz::InTurn(replies)](const korvallin::api::HttpRequest& request) mutable {
        if (!request.url.starts_with("https://server.test")) return CannedReply{200, std::string(kChainState)};
        Exchange exchange{.asked = asked_of(request.url), .reply = turn.next(), .payload = {}, .at = elapsed};
        if (exchange.asked == Asked::submit) {
          const auto body = nlohmann::json::parse(request.json_body.value_or(""), nullptr, false);
          require(body.is_object() && body.contains("signedPayload") && body["signedPayload"].is_string(),
                  "a submit carries a signed transfer");
          exchange.payload = body["signedPayload"].get<std::string>();
        }
        run.exchanges.push_back(exchange);
        return exchange.reply;
      });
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
  run.outcome = korvallin::fuzz::run_to_end(relay_transfer(*road.client, road.chains, *road.wallet, request, timing));
  korvallin::fuzz::answer_requests_with(nullptr);
  return run;
}

bool success(const CannedReply& reply) { return reply.status >= 200 && reply.status <= 299; }

// A success the client could read: a 2xx body that is no JSON says nothing.
bool read_success(const CannedReply& reply) {
  return success(reply) && (reply.body.empty() || korvallin::parse_bounded_json(reply.body).has_value());
}

// The record's member `key` when the reply is a JSON object holding it.
nlohmann::json member(const CannedReply& reply, const char* key) {
  const auto record = korvallin::parse_bounded_json(reply.body);
  if (!record || !record->is_object() || !record->contains(key)) return nullptr;
  return (*record)[key];
}

std::string error_code(const CannedReply& reply) {
  const auto error = member(reply, "error");
  return error.is_object() && error.contains("code") && error["code"].is_string() ? error["code"].get<std::string>() : "";
}

// The relay holds the signed transfer: it took a submit, or said a resend meets the first.
bool held(const Exchange& e) {
  return e.asked == Asked::submit &&
         (read_success(e.reply) || (e.reply.status == 409 && error_code(e.reply) == "already_submitted"));
}

// The exchanges the relay road itself asked for: a request the client sent again after renewing
// the sign-in (a 401, then the renewal) counts with the one it repeats.
std::vector<const Exchange*> own_requests(const std::vector<Exchange>& exchanges) {
  std::vector<const Exchange*> own;
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const Exchange& e = exchanges[i];
    if (e.asked == Asked::other) continue;
    const bool repeat = i >= 2 && exchanges[i - 1].asked == Asked::other && exchanges[i - 2].asked == e.asked &&
                        exchanges[i - 2].reply.status == 401;
    if (repeat) own.back() = &e;
    else own.push_back(&e);
  }
  return own;
}

bool relay_failed_word(const Exchange& e) {
  const auto hash = member(e.reply, "txHash");
  return e.asked == Asked::status && success(e.reply) && member(e.reply, "status") == "failed" &&
         !(hash.is_string() && !hash.get<std::string>().empty());
}

// A failure after the submit went out answers the relay's own word: its "failed" status, or a
// refusal that it holds nothing (the first submit refused; after it only a refusal that read the
// transfer, or a status 404, while no submit was held).
bool failure_allowed(const korvallin::AppError& error, const std::vector<const Exchange*>& own) {
  if (const auto* other = error.get<korvallin::OtherError>(); other != nullptr && other->text == kRelayStillProcessingText) {
    return true;
  }
  const Exchange& last = *own.back();
  if (relay_failed_word(last)) return error.get<korvallin::OtherError>() != nullptr;
  const auto first_submit = std::ranges::find_if(own, [](const Exchange* e) { return e->asked == Asked::submit; });
  const bool any_held = std::ranges::any_of(own, [](const Exchange* e) { return held(*e); });
  const std::uint16_t status = last.reply.status;
  // Refused before acting: any answer under 500 but a success (a dropped connection has none).
  if (&last == *first_submit) return status != 0 && !success(last.reply) && status <= 499 && !held(last);
  if (any_held) return false;
  if (last.asked == Asked::status) return status == 404;
  return last.asked == Asked::submit && status >= 400 && status <= 499 && status != 401 && status != 408 &&
         status != 429 && !held(last);
}

void check_submits(const std::vector<const Exchange*>& own) {
  std::optional<std::string> payload;
  std::optional<std::chrono::milliseconds> previous;
  std::chrono::milliseconds pause = kRelayResendPause;
  for (const Exchange* e : own) {
    if (e->asked != Asked::submit) continue;
    require(!payload || *payload == e->payload, "every submit carries the same signed transfer");
    payload = e->payload;
    require(e->at < kRelayDeadline, "no submit after the deadline");
    if (previous) {
      require(e->at - *previous >= pause, "resends keep the growing pause");
      pause = std::min(pause * 2, kRelayResendPauseCap);
    }
    previous = e->at;
  }
}

bool held_as_hash(const std::vector<Exchange>& exchanges, std::string_view hash) {
  return std::ranges::any_of(exchanges, [hash](const Exchange& e) {
    return e.asked == Asked::status && success(e.reply) && member(e.reply, "txHash") == std::string(hash);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Road road;
  const std::string context = data[0] % 2 == 1 ? "chat" : "wallet";
  const auto replies = korvallin::fuzz::read_reply_script(korvallin::fuzz::as_text(data + 1, size - 1));
  const Run run = relay_once(road, context, replies);
  const std::string outcome = outcome_text(run.outcome);
  require(outcome == outcome_text(relay_once(road, context, replies).outcome), "the same replies give the same outcome");
  if (outcome.starts_with("hash ")) {
    require(held_as_hash(run.exchanges, outcome.substr(5)), "a hash a status record held");
  }
  const bool prepared = std::ranges::any_of(
      run.exchanges, [](const Exchange& e) { return e.asked == Asked::prepare && success(e.reply); });
  require(!(prepared && outcome == "declined"), "a prepared transfer is never declined");
  const auto own = own_requests(run.exchanges);
  check_submits(own);
  const bool submitted = std::ranges::any_of(own, [](const Exchange* e) { return e->asked == Asked::submit; });
  if (submitted && !run.outcome) {
    require(failure_allowed(run.outcome.error(), own), "never a plain failure once the submit went out");
  }
  return 0;
}
