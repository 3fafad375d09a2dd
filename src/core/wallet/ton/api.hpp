// The TON indexer client: one GET per read, the key as a bearer token, a status check and a
// strict decode (a key repeated in one object is an error). Nothing is retried: the wallet's
// balance reads fall back to the TON HTTP API. Any thread; no state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/wallet/domain/reply_records.hpp"
#include "core/wallet/ton/rpc.hpp"

namespace korvallin::wallet {

struct IndexerAccount {
  Uint128 balance = 0;  // nanotons
  bool active = false;
};

// ":" as "%3A", then "/" as "%2F"; every other character unchanged.
std::string encode_indexer_id(std::string_view id);
// "404 Not Found": the status and its standard reason phrase.
std::string status_line(std::uint16_t status);

Awaited<IndexerAccount> tonapi_account(const TonIndexerConfig& config, std::string id);
Awaited<JettonsResponse> tonapi_jettons(const TonIndexerConfig& config, std::string id);
Awaited<std::uint32_t> tonapi_wallet_seqno(const TonIndexerConfig& config, std::string id);

}  // namespace korvallin::wallet
