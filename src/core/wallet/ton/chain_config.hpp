// Where the chain services live and which keys they get, read from KORVALLIN_* variables once
// per account wallet; each record holds its own HTTP client with the service's time limits.
// The records are immutable once made and may be read from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/api/http_transport.hpp"

namespace korvallin::wallet {

// The pause before a retried attempt; a timer wait in the running coroutine. Tests pass one
// that records the pauses instead of sleeping.
using RetryWait = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)>;
boost::asio::awaitable<void> timer_wait(std::chrono::milliseconds pause);

// What every chain client of one service shares: the HTTP client and the retry pause.
struct ChainHttp {
  std::shared_ptr<const api::HttpTransport> client;
  RetryWait wait = timer_wait;
};

struct TonRpcConfig {
  std::string v2_base;
  std::string v3_base;
  std::optional<std::string> key;  // "X-API-Key"
  ChainHttp http;
};

struct TonIndexerConfig {
  std::string base;  // never ends in "/"
  std::optional<std::string> key;  // "Authorization: Bearer {}"
  ChainHttp http;
};

struct TronRpcConfig {
  std::string base;
  std::optional<std::string> key;  // "TRON-PRO-API-KEY"
  ChainHttp http;
};

// The three records of one account wallet, made together.
struct ChainConfigs {
  TonRpcConfig ton;
  TonIndexerConfig indexer;
  TronRpcConfig tron;
};

// The name of the deployment file beside the executable that may hold the indexer's key.
inline constexpr std::string_view kIndexerKeyFile = "korvallin-tonapi.key";

// The variable's value trimmed of Unicode white space; unset, blank or malformed UTF-8 gives the
// name's default (the public indexer for KORVALLIN_TONAPI_BASE, the deployment's key for
// KORVALLIN_TONAPI_KEY), trimmed the same way; none when that is empty too.
std::optional<std::string> env_or_default(std::string_view name);
// The trimmed content of the key file in `dir`; none when it is missing or blank.
std::optional<std::string> deployment_indexer_key(const std::filesystem::path& dir);

TonRpcConfig ton_rpc_config(const boost::asio::any_io_executor& executor);
TonIndexerConfig ton_indexer_config(const boost::asio::any_io_executor& executor);
TronRpcConfig tron_rpc_config(const boost::asio::any_io_executor& executor);
ChainConfigs chain_configs(const boost::asio::any_io_executor& executor);

}  // namespace korvallin::wallet
