#include "core/wallet/ton/rpc.hpp"

#include "core/api/path.hpp"
#include "core/encoding/base64.hpp"
#include "core/encoding/white_space.hpp"
#include "core/wallet/ton/chain_request.hpp"

namespace korvallin::wallet {
namespace {

using nlohmann::json;

std::string text_member(const json& reply, const char* key) {
  const auto it = reply.find(key);
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A v2 reply succeeds only with "ok" true; otherwise "{what} failed: {reply}".
WalletResult<const json*> enveloped(const json& reply, std::string_view what) {
  const auto ok = reply.find("ok");
  if (reply.is_object() && ok != reply.end() && ok->is_boolean() && ok->get<bool>()) return &reply;
  return rpc_failure(std::string(what) + " failed: " + compact(reply));
}

// Stack text: trimmed, hexadecimal after every leading "0x", then every leading "0X".
std::expected<Uint128, std::string> stack_text_number(std::string_view text) {
  text = encoding::trim_white_space(text);
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  while (text.starts_with("0x")) text.remove_prefix(2);
  while (text.starts_with("0X")) text.remove_prefix(2);
  return parse_uint128(text, hex ? 16 : 10);
}

const json& member_or_null(const json& value, const char* key) {
  static const json kNull;
  if (!value.is_object()) return kNull;
  const auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}

}  // namespace

bool toncenter_rate_limited(const json& reply) {
  if (!reply.is_object()) return false;
  const json& code = member_or_null(reply, "code");
  if (code.is_number_integer() && code.get<std::int64_t>() == 429) return true;
  const auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean() || ok->get<bool>()) return false;
  const std::string text = lower_ascii(reply.contains("result") ? text_member(reply, "result") : text_member(reply, "error"));
  return text.contains("rate") || text.contains("limit");
}

Awaited<json> toncenter_request(const TonRpcConfig& config, std::string url, const QueryPairs& query,
                                const std::optional<json>& body) {
  api::HttpRequest request;
  request.url = std::move(url);
  request.platform_header = false;
  for (std::size_t i = 0; i < query.size(); ++i) {
    request.url += (i == 0 ? "?" : "&") + api::form_encode(query[i].first) + "=" + api::form_encode(query[i].second);
  }
  if (body) {
    request.method = api::HttpMethod::post;
    request.json_body = compact(*body);
  }
  if (config.key) request.headers.push_back({"X-API-Key", *config.key});
  co_return co_await retried_json_request(config.http, request, "toncenter", toncenter_rate_limited);
}

Awaited<json> toncenter_v3_get(const TonRpcConfig& config, std::string_view path, const QueryPairs& query) {
  co_return co_await toncenter_request(config, config.v3_base + std::string(path), query);
}

Awaited<Uint128> get_address_balance(const TonRpcConfig& config, std::string address) {
  const QueryPairs query{{"address", std::move(address)}};
  auto reply = co_await toncenter_request(config, config.v2_base + "/getAddressBalance", query);
  if (!reply) co_return std::unexpected(reply.error());
  auto ok = enveloped(*reply, "getAddressBalance");
  if (!ok) co_return std::unexpected(ok.error());
  // A result that is no text is a failed read, never an empty wallet.
  const json& result = member_or_null(*reply, "result");
  if (!result.is_string()) co_return rpc_failure("getAddressBalance: malformed response " + compact(*reply));
  auto balance = parse_uint128(result.get_ref<const std::string&>());
  if (!balance) co_return rpc_failure("balance parse: " + balance.error());
  co_return *balance;
}

Awaited<bool> get_address_information(const TonRpcConfig& config, std::string address) {
  const QueryPairs query{{"address", std::move(address)}};
  auto reply = co_await toncenter_request(config, config.v2_base + "/getAddressInformation", query);
  if (!reply) co_return std::unexpected(reply.error());
  auto ok = enveloped(*reply, "getAddressInformation");
  if (!ok) co_return std::unexpected(ok.error());
  // Without a state the account is unknown, not undeployed: a seqno 0 with the deploy data would
  // be signed for it.
  const json& state = member_or_null(member_or_null(*reply, "result"), "state");
  if (!state.is_string()) co_return rpc_failure("getAddressInformation: malformed response " + compact(*reply));
  co_return state.get<std::string>() == "active";
}

namespace {

// The stack of a get-method that ran to exit code 0; for any other exit code, that code alone.
struct GetMethodOutcome {
  std::int64_t exit_code = 0;
  std::vector<json> stack;
};

Awaited<GetMethodOutcome> get_method(const TonRpcConfig& config, std::string address, const std::string& method,
                                     json stack) {
  const json body = {{"address", address}, {"method", method}, {"stack", std::move(stack)}};
  const QueryPairs none;
  auto reply = co_await toncenter_request(config, config.v3_base + "/runGetMethod", none, body);
  if (!reply) co_return std::unexpected(reply.error());
  const json& exit_code = member_or_null(*reply, "exit_code");
  if (exit_code.is_number_integer() && exit_code.get<std::int64_t>() != 0) {
    co_return GetMethodOutcome{.exit_code = exit_code.get<std::int64_t>(), .stack = {}};
  }
  const json& entries = member_or_null(*reply, "stack");
  if (!entries.is_array()) co_return rpc_failure("get-method " + method + ": malformed response " + compact(*reply));
  co_return GetMethodOutcome{.exit_code = 0, .stack = entries.get<std::vector<json>>()};
}

}  // namespace

Awaited<std::vector<json>> run_get_method(const TonRpcConfig& config, std::string address, std::string method,
                                          json stack) {
  auto outcome = co_await get_method(config, std::move(address), method, std::move(stack));
  if (!outcome) co_return std::unexpected(outcome.error());
  if (outcome->exit_code != 0) co_return rpc_failure("get-method " + method + " exit_code=" + std::to_string(outcome->exit_code));
  co_return std::move(outcome->stack);
}

std::optional<Uint128> parse_stack_number(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0) return static_cast<std::uint64_t>(number);
    return std::nullopt;
  }
  if (value.is_number_float()) return std::nullopt;  // written out it is never decimal digits only
  if (!value.is_string()) return std::nullopt;
  auto number = stack_text_number(value.get_ref<const std::string&>());
  if (!number) return std::nullopt;
  return *number;
}

WalletResult<Uint128> stack_number(const json& entry) {
  const auto shape_failure = [&] { return rpc_failure("expected numeric stack item, got " + compact(entry)); };
  if (!entry.is_object() || !entry.contains("value")) return shape_failure();
  const json& value = entry.at("value");
  if (auto number = parse_stack_number(value)) return *number;
  if (!value.is_string()) return shape_failure();
  return rpc_failure("num parse: " + stack_text_number(value.get_ref<const std::string&>()).error());
}

Awaited<std::uint32_t> get_seqno(const TonRpcConfig& config, std::string address) {
  auto active = co_await get_address_information(config, address);
  if (!active) co_return std::unexpected(active.error());
  if (!*active) co_return 0u;
  auto stack = co_await run_get_method(config, address, "seqno", json::array());
  if (!stack) co_return std::unexpected(stack.error());
  if (stack->empty()) co_return rpc_failure("seqno: empty stack");
  auto number = stack_number(stack->front());
  if (!number) co_return std::unexpected(number.error());
  co_return static_cast<std::uint32_t>(*number);
}

Awaited<Uint128> get_jetton_wallet_data(const TonRpcConfig& config, std::string address) {
  auto outcome = co_await get_method(config, std::move(address), "get_wallet_data", json::array());
  if (!outcome) co_return std::unexpected(outcome.error());
  if (outcome->exit_code != 0) co_return Uint128{0};  // no jetton wallet on chain: it holds nothing
  if (outcome->stack.empty()) co_return rpc_failure("get_wallet_data: empty stack");
  co_return stack_number(outcome->stack.front());
}

Awaited<void> send_boc(const TonRpcConfig& config, std::vector<std::uint8_t> boc) {
  const json body = {{"boc", encoding::base64_encode(boc)}};
  const QueryPairs none;
  auto reply = co_await toncenter_request(config, config.v2_base + "/sendBoc", none, body);
  if (!reply) co_return std::unexpected(reply.error());
  auto ok = enveloped(*reply, "sendBoc");
  if (!ok) co_return std::unexpected(ok.error());
  co_return WalletResult<void>();
}

}  // namespace korvallin::wallet
