#include "core/wallet/tron/rpc.hpp"

#include <algorithm>

#include "core/encoding/hex.hpp"
#include "core/encoding/utf8.hpp"
#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history_fields.hpp"

namespace korvallin::wallet {

using nlohmann::json;

bool tron_rate_limited(const json& reply) {
  if (!reply.is_object()) return false;
  for (const char* key : {"Error", "error", "message"}) {
    const auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) continue;
    const std::string text = lower_ascii(it->get_ref<const std::string&>());
    if (text.contains("rate") || text.contains("exceed") || text.contains("too many")) return true;
  }
  return false;
}

namespace {

// Anything but a plain success: a node error ("Error"), a "result" other than {"result": true}
// with no code and no message, or a transaction whose "ret" is not the node's success word. A
// failed call may carry a word of zeros, which would read as an empty balance.
bool tron_call_failed(const json& reply) {
  if (!reply.is_object() || reply.contains("Error") || reply.contains("error")) return true;
  const json& result = history::member(reply, "result");
  const json& ran = history::member(result, "result");
  if (!ran.is_boolean() || !ran.get<bool>()) return true;
  if (!history::member(result, "code").is_null() || !history::member(result, "message").is_null()) return true;
  const json& rets = history::member(history::member(reply, "transaction"), "ret");
  if (!rets.is_array()) return false;
  return std::ranges::any_of(rets, [](const json& entry) {
    const json& ret = history::member(entry, "ret");
    return !ret.is_null() && ret != "SUCESS";
  });
}

}  // namespace

TronAwaited<json> tron_post(const TronRpcConfig& config, std::string_view path, const json& body) {
  api::HttpRequest request;
  request.method = api::HttpMethod::post;
  request.url = config.base + std::string(path);
  request.platform_header = false;
  request.json_body = compact(body);
  tron_api_key_header(request, config);
  co_return co_await retried_json_request(config.http, request, "trongrid", tron_rate_limited);
}

TronAwaited<json> tron_get(const TronRpcConfig& config, std::string_view path) {
  api::HttpRequest request;
  request.url = config.base + std::string(path);
  request.platform_header = false;
  tron_api_key_header(request, config);
  co_return co_await retried_json_request(config.http, request, "trongrid", tron_rate_limited);
}

TronAwaited<std::uint64_t> tron_get_account_balance(const TronRpcConfig& config, std::string address) {
  const json body = json({{"address", address}, {"visible", true}});
  auto reply = co_await tron_post(config, "/wallet/getaccount", body);
  if (!reply) co_return std::unexpected(reply.error());
  // The node leaves out fields that hold zero: {} is an account the chain does not know yet and an
  // account without "balance" holds no TRX. Anything else without a readable balance is a failed
  // read, never an empty wallet.
  const bool node_error = reply->is_object() && (reply->contains("Error") || reply->contains("error"));
  if (!reply->is_object() || node_error) co_return rpc_failure("getaccount failed: " + compact(*reply));
  if (reply->empty()) co_return 0u;
  if (!reply->contains("balance")) {
    if (history::member(*reply, "address").is_string()) co_return 0u;
    co_return rpc_failure("getaccount: malformed response " + compact(*reply));
  }
  const auto balance = history::unsigned_integer(reply->at("balance"));
  if (!balance) co_return rpc_failure("getaccount: bad balance " + compact(*reply));
  co_return static_cast<std::uint64_t>(*balance);
}

TronAwaited<Uint128> trc20_balance_of(const TronRpcConfig& config, std::string contract, TronAddress owner) {
  const std::string word = std::string(24, '0') + encoding::hex_encode(std::span(owner).subspan(1));
  const json body = json({{"contract_address", contract},
                                   {"function_selector", "balanceOf(address)"},
                                   {"owner_address", tron_address_to_text(owner)},
                                   {"parameter", word},
                                   {"visible", true}});
  auto reply = co_await tron_post(config, "/wallet/triggerconstantcontract", body);
  if (!reply) co_return std::unexpected(reply.error());
  // Only a call that ran answers a result word; without one the balance is unknown, not zero. A
  // call that failed (a revert, a contract it could not validate) may still carry a word of zeros.
  const json& results = history::member(*reply, "constant_result");
  if (!results.is_array() || results.empty() || !results.front().is_string() || tron_call_failed(*reply)) {
    co_return rpc_failure("balanceOf failed: " + compact(*reply));
  }
  auto balance = parse_uint128(results.front().get_ref<const std::string&>(), 16);
  if (!balance) co_return rpc_failure("balanceOf parse: " + balance.error());
  co_return *balance;
}

TronAwaited<std::pair<std::string, json>> tron_create_transaction(const TronRpcConfig& config, std::string from,
                                                                 std::string to, std::int64_t amount_sun) {
  const json body =
      json({{"amount", amount_sun}, {"owner_address", from}, {"to_address", to}, {"visible", true}});
  auto reply = co_await tron_post(config, "/wallet/createtransaction", body);
  if (!reply) co_return std::unexpected(reply.error());
  co_return tron_txid(std::move(*reply));
}

WalletResult<std::pair<std::string, json>> tron_txid(json reply) {
  if (reply.is_object()) {
    const auto it = reply.find("txID");
    if (it != reply.end() && it->is_string()) {
      std::string id = it->get<std::string>();
      return std::pair{std::move(id), std::move(reply)};
    }
  }
  return rpc_failure("missing txID in response: " + compact(reply));
}

json attach_tron_signature(json& transaction, const std::string& signature) {
  transaction["signature"] = json::array({signature});
  return transaction;
}

WalletResult<std::string> signed_tron_tx_json(json transaction, const std::string& signature) {
  try {
    return attach_tron_signature(transaction, signature).dump();  // object keys are kept sorted
  } catch (const json::exception& e) {
    return internal_failure(e.what());
  }
}

std::string decode_hex_message(std::string_view text) {
  auto bytes = encoding::hex_decode(text);
  if (!bytes) return std::string(text);
  std::string decoded(bytes->begin(), bytes->end());
  return encoding::is_valid_utf8(decoded) ? decoded : std::string(text);
}

void tron_api_key_header(api::HttpRequest& request, const TronRpcConfig& config) {
  if (config.key) request.headers.push_back({"TRON-PRO-API-KEY", *config.key});
}

std::string tron_address_to_text(const TronAddress& address) { return encode_tron_address(address); }

}  // namespace korvallin::wallet
