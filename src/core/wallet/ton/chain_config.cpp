#include "core/wallet/ton/chain_config.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/encoding/utf8.hpp"
#include "core/encoding/white_space.hpp"

namespace korvallin::wallet {
namespace {

namespace asio = boost::asio;
using std::chrono::milliseconds;

std::optional<std::string> trimmed(std::string_view text) {
  if (!encoding::is_valid_utf8(text)) return std::nullopt;
  const std::string_view rest = encoding::trim_white_space(text);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

std::optional<std::string> built_in_default(std::string_view name) {
  if (name == "KORVALLIN_TONAPI_BASE") return trimmed(KORVALLIN_DEFAULT_TONAPI_BASE);
  if (name == "KORVALLIN_TONAPI_KEY") return deployment_indexer_key(executable_dir());
  return std::nullopt;
}

// The library's defaults stand in when a client with these limits cannot be made.
std::shared_ptr<const api::HttpTransport> http_client(const asio::any_io_executor& executor, milliseconds connect,
                                                      milliseconds total) {
  api::HttpSettings settings;
  settings.connect_timeout = connect;
  settings.total_timeout = total;
  try {
    return std::make_shared<const api::HttpTransport>(executor, settings);
  } catch (const std::exception&) {
    return std::make_shared<const api::HttpTransport>(executor, api::HttpSettings{});
  }
}

ChainHttp ton_http(const asio::any_io_executor& executor) {
  return {.client = http_client(executor, milliseconds(5000), milliseconds(8000))};
}

}  // namespace

asio::awaitable<void> timer_wait(milliseconds pause) {
  asio::steady_timer timer(co_await asio::this_coro::executor, pause);
  co_await timer.async_wait(asio::use_awaitable);
}

std::optional<std::string> env_or_default(std::string_view name) {
  const std::string key(name);
  if (const char* value = std::getenv(key.c_str()); value != nullptr) {
    if (auto set = trimmed(value)) return set;
  }
  return built_in_default(name);
}

std::optional<std::string> deployment_indexer_key(const std::filesystem::path& dir) {
  if (dir.empty()) return std::nullopt;
  std::ifstream in(dir / kIndexerKeyFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return trimmed(text.str());
}

TonRpcConfig ton_rpc_config(const asio::any_io_executor& executor) {
  return {
      .v2_base = env_or_default("KORVALLIN_TON_API_V2").value_or(KORVALLIN_DEFAULT_TON_API_V2),
      .v3_base = env_or_default("KORVALLIN_TON_API_V3").value_or(KORVALLIN_DEFAULT_TON_API_V3),
      .key = env_or_default("KORVALLIN_TON_API_KEY"),
      .http = ton_http(executor),
  };
}

TonIndexerConfig ton_indexer_config(const asio::any_io_executor& executor) {
  std::string base = env_or_default("KORVALLIN_TONAPI_BASE").value_or(KORVALLIN_DEFAULT_TONAPI_BASE);
  while (base.ends_with('/')) base.pop_back();
  return {.base = std::move(base), .key = env_or_default("KORVALLIN_TONAPI_KEY"), .http = ton_http(executor)};
}

TronRpcConfig tron_rpc_config(const asio::any_io_executor& executor) {
  return {
      .base = env_or_default("KORVALLIN_TRON_API").value_or(KORVALLIN_DEFAULT_TRON_API),
      .key = env_or_default("KORVALLIN_TRON_API_KEY"),
      .http = {.client = http_client(executor, milliseconds(8000), milliseconds(15000))},
  };
}

ChainConfigs chain_configs(const asio::any_io_executor& executor) {
  // The order the records are made in: TON HTTP API, indexer, TRON node.
  TonRpcConfig ton = ton_rpc_config(executor);
  TonIndexerConfig indexer = ton_indexer_config(executor);
  TronRpcConfig tron = tron_rpc_config(executor);
  return {std::move(ton), std::move(indexer), std::move(tron)};
}

}  // namespace korvallin::wallet
