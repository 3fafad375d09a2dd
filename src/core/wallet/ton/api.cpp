#include "core/wallet/ton/api.hpp"

#include <algorithm>
#include <array>

#include "core/wallet/ton/chain_request.hpp"

namespace korvallin::wallet {
namespace {

bool is_header_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && byte != '\t') || byte == 127;
  });
}

template <class Record>
Awaited<Record> tonapi_request(const TonIndexerConfig& config, std::string_view path_prefix, std::string_view id,
                               std::string_view path_suffix, ReadResult<Record> (*read)(std::string_view)) {
  api::HttpRequest request;
  request.url = config.base + std::string(path_prefix) + encode_indexer_id(id) + std::string(path_suffix);
  request.platform_header = false;
  if (config.key) {
    // Checked here: a line break would otherwise split the request.
    if (!is_header_value(*config.key)) co_return internal_failure("tonapi auth: failed to parse header value");
    request.bearer_token = *config.key;
  }
  auto reply = co_await config.http.client->send(request);
  if (!reply) co_return rpc_failure(reply.error().display());
  if (reply->status < 200 || reply->status > 299) {
    co_return rpc_failure("TonAPI " + status_line(reply->status) + ": " + reply->body);
  }
  auto record = read(reply->body);
  if (!record) co_return rpc_failure("TonAPI decode: " + record.error() + "; body=" + reply->body);
  co_return std::move(*record);
}

}  // namespace

std::string encode_indexer_id(std::string_view id) {
  std::string out;
  for (const char c : id) {
    if (c == ':') out += "%3A";
    else if (c == '/') out += "%2F";
    else out += c;
  }
  return out;
}

std::string status_line(std::uint16_t status) {
  static constexpr std::array<std::pair<std::uint16_t, std::string_view>, 16> kReasons{{
      {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {413, "Payload Too Large"}, {422, "Unprocessable Entity"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"},
  }};
  std::string line = std::to_string(status);
  const auto it = std::ranges::find(kReasons, status, &std::pair<std::uint16_t, std::string_view>::first);
  if (it != kReasons.end()) line += " " + std::string(it->second);
  return line;
}

Awaited<IndexerAccount> tonapi_account(const TonIndexerConfig& config, std::string id) {
  auto record = co_await tonapi_request(config, "/v2/accounts/", id, "", read_account_response);
  if (!record) co_return std::unexpected(record.error());
  auto balance = parse_uint128(record->balance);
  if (!balance) co_return rpc_failure("tonapi balance parse: " + balance.error());
  co_return IndexerAccount{.balance = *balance, .active = record->status == "active"};
}

Awaited<JettonsResponse> tonapi_jettons(const TonIndexerConfig& config, std::string id) {
  co_return co_await tonapi_request(config, "/v2/accounts/", id, "/jettons", read_jettons_response);
}

Awaited<std::uint32_t> tonapi_wallet_seqno(const TonIndexerConfig& config, std::string id) {
  auto record = co_await tonapi_request(config, "/v2/wallet/", id, "/seqno", read_seqno_response);
  if (!record) co_return std::unexpected(record.error());
  co_return record->seqno;
}

}  // namespace korvallin::wallet
