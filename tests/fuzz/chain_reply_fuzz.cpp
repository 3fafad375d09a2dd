// The wallet's readers of chain and server replies (TON HTTP API, TON indexer, TRON node, the
// server's wallet records), each reached through its client with the replies the input scripts
// (see canned_transport.hpp); the first byte picks the reader, from 'a'. Promises: the same replies
// read twice give the same record; a balance is never invented: some reply holds it as a number,
// or, for a zero, is the one form its reader documents as an empty account; a history amount is a
// decimal text; the strict JSON reader reads what nlohmann reads.
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "canned_transport.hpp"
#include "core/encoding/white_space.hpp"
#include "core/json/bounded_json.hpp"
#include "core/wallet/domain/addresses.hpp"
#include "core/wallet/domain/amount.hpp"
#include "core/wallet/domain/reply_records.hpp"
#include "core/wallet/ton/api.hpp"
#include "core/wallet/ton/balances.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/ton/history.hpp"
#include "core/wallet/tron/history.hpp"
#include "core/wallet/tron/rpc.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace korvallin::wallet;
using korvallin::WalletResult;
using korvallin::fuzz::require;
using korvallin::fuzz::run_to_end;
using nlohmann::json;

const std::string kOwnTon = "UQAcnLL82VsGwF9HuQl-Ugxxhj2Sii1Gq19y9IGgWbYTD2WG";
const std::string kOwnTron = "TACe5su5CBnhMUsUfPtf2D6qiSTy6EoMGj";
const std::string kOwnTronHex = "41028a58874b91c9865b1a485a84bbec23e0cb2f95";

// What a read gave, as text, so that two reads compare.
struct Read {
  std::string record;
  std::optional<Uint128> balance;  // set by the balance readers when they read one
};

template <class T, class Describe>
Read described(const WalletResult<T>& result, Describe describe) {
  if (!result) return {"failed: " + result.error().display(), std::nullopt};
  return {"read: " + describe(*result), std::nullopt};
}

Read balance_read(const WalletResult<Uint128>& result) {
  Read read = described(result, [](Uint128 value) { return to_decimal(value); });
  if (result) read.balance = *result;
  return read;
}

std::string history_text(const std::vector<WalletHistoryItem>& items) {
  std::string out;
  for (const auto& item : items) {
    const auto point = item.amount.find('.');
    const bool decimal = !item.amount.empty() &&
                         std::ranges::all_of(item.amount, [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                         point == item.amount.rfind('.') && point != 0 && point + 1 != item.amount.size();
    require(decimal, "a history amount is a decimal text");
    out += item.to_json().dump() + "\n";
  }
  return out;
}

// A history source: the reply's array under `key` given to `parse`.
Read history_read(const WalletResult<json>& reply, const char* key,
                  const std::function<std::vector<WalletHistoryItem>(const json&)>& parse) {
  if (!reply) return {"failed: " + reply.error().display(), std::nullopt};
  const json& array = reply->is_object() && reply->contains(key) ? reply->at(key) : json();
  return {history_text(parse(array)), std::nullopt};
}

// The server's wallet records arrive through the API client already read as JSON.
template <class Reader>
Read server_record(const std::vector<korvallin::fuzz::CannedReply>& replies, Reader reader) {
  const auto reply = korvallin::parse_bounded_json(replies.front().body);
  if (!reply) return {"not JSON", std::nullopt};
  const auto record = reader(*reply);
  if constexpr (requires { record.has_value(); }) {
    if (!record) return {"failed: " + record.error(), std::nullopt};
    return {record->to_json().dump(), std::nullopt};
  } else {
    return {record.to_json().dump(), std::nullopt};
  }
}

// Whether some value in `value` is `number`: a JSON integer, or a text of decimal or
// hexadecimal digits (after any "0x"), with blanks and a "+" around them.
bool holds_number(const json& value, Uint128 number) {
  if (value.is_structured()) {
    return std::ranges::any_of(value, [number](const json& inner) { return holds_number(inner, number); });
  }
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() == number;
  if (value.is_number_integer()) return value.get<std::int64_t>() >= 0 && value.get<std::uint64_t>() == number;
  if (!value.is_string()) return false;
  std::string_view text = korvallin::encoding::trim_white_space(value.get_ref<const std::string&>());
  if (text.starts_with('+')) text.remove_prefix(1);
  while (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  return parse_uint128(text, 10) == number || parse_uint128(text, 16) == number;
}

const json& member_of(const json& value, const char* key) {
  static const json kMissing;
  return value.is_object() && value.contains(key) ? value[key] : kMissing;
}

// A TRON node's error, which no balance may come from.
bool tron_node_error(const json& reply) {
  return !reply.is_object() || reply.contains("Error") || reply.contains("error");
}

// A triggerconstantcontract reply whose call ran: "result" says true with no code and no message,
// and no "ret" of its transaction says other than the node's success word.
bool tron_call_ran(const json& reply) {
  if (tron_node_error(reply)) return false;
  const json& result = member_of(reply, "result");
  if (member_of(result, "result") != true || result.contains("code") || result.contains("message")) return false;
  const json& rets = member_of(member_of(reply, "transaction"), "ret");
  return !rets.is_array() || std::ranges::none_of(rets, [](const json& entry) {
    return !member_of(entry, "ret").is_null() && member_of(entry, "ret") != "SUCESS";
  });
}

struct Reader {
  std::function<Read(const ChainConfigs&, const std::vector<korvallin::fuzz::CannedReply>&)> read;
  // Whether `reply` can give `balance`: by default when it holds that number anywhere.
  std::function<bool(const json& reply, Uint128 balance)> backs = holds_number;
};

ChainConfigs configs() {
  const ChainHttp http{.client = std::make_shared<const korvallin::api::HttpTransport>(boost::asio::any_io_executor(),
                                                                                       korvallin::api::HttpSettings{}),
                       .wait = [](std::chrono::milliseconds) -> boost::asio::awaitable<void> { co_return; }};
  return {.ton = {"https://ton.test/v2", "https://ton.test/v3", "ton-key", http},
          .indexer = {"https://indexer.test", "indexer-key", http},
          .tron = {"https://tron.test", "tron-key", http}};
}

const std::vector<Reader>& readers() {
  using Replies = std::vector<korvallin::fuzz::CannedReply>;
  static const ton::TonAddress own_ton = *parse_friendly_address(kOwnTon);
  static const TronAddress own_tron = *decode_tron_address(kOwnTron);
  static const std::vector<Reader> table = {
      {[](const ChainConfigs& c, const Replies&) {
        return balance_read(run_to_end(get_address_balance(c.ton, kOwnTon)));
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return described(run_to_end(get_address_information(c.ton, kOwnTon)),
                         [](bool active) { return std::string(active ? "active" : "inactive"); });
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return described(run_to_end(get_seqno(c.ton, kOwnTon)), [](std::uint32_t n) { return std::to_string(n); });
      }},
      {[](const ChainConfigs& c, const Replies&) {
         return balance_read(run_to_end(get_jetton_wallet_data(c.ton, kOwnTon)));
       },
       // No such contract (a non-zero exit code) is an empty jetton wallet.
       [](const json& reply, Uint128 balance) {
         const json& code = member_of(reply, "exit_code");
         return holds_number(reply, balance) || (balance == 0 && code.is_number_integer() && code != 0);
       }},
      {[](const ChainConfigs& c, const Replies&) {
        const auto stack = run_to_end(run_get_method(c.ton, kOwnTon, "get_wallet_data", json::array()));
        return described(stack, [](const std::vector<json>& entries) {
          std::string out;
          for (const auto& entry : entries) {
            const auto number = stack_number(entry);
            out += number ? to_decimal(*number) + "\n" : number.error().display() + "\n";
          }
          return out;
        });
      }},
      {[](const ChainConfigs& c, const Replies&) {
        const auto account = run_to_end(tonapi_account(c.indexer, raw_address_text(own_ton)));
        Read read = described(account, [](const IndexerAccount& a) {
          return to_decimal(a.balance) + (a.active ? " active" : " inactive");
        });
        if (account) read.balance = account->balance;
        return read;
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return described(
            run_to_end(tonapi_jettons(c.indexer, raw_address_text(own_ton))), [](const JettonsResponse& r) {
              std::string out;
              for (const auto& b : r.balances) {
                out += b.balance + " " + b.jetton_address.value_or("-") + " " + b.wallet_address.value_or("-") + "\n";
              }
              return out;
            });
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return described(run_to_end(tonapi_wallet_seqno(c.indexer, raw_address_text(own_ton))),
                         [](std::uint32_t n) { return std::to_string(n); });
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return history_read(run_to_end(toncenter_v3_get(c.ton, "/transactions", {{"account", kOwnTon}})),
                            "transactions", [](const json& a) { return parse_ton_transactions(a, kTonDecimals); });
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return described(run_to_end(ton_usdt_history(c, kOwnTon, own_ton)), history_text);
      }},
      {[](const ChainConfigs& c, const Replies&) {
         const auto balance = run_to_end(tron_get_account_balance(c.tron, kOwnTron));
         if (!balance) return balance_read(std::unexpected(balance.error()));
         return balance_read(Uint128{*balance});
       },
       // {} or an account without "balance" holds no TRX; a node error holds nothing.
       [](const json& reply, Uint128 balance) {
         if (tron_node_error(reply)) return false;
         if (reply.contains("balance")) return holds_number(reply["balance"], balance);
         return balance == 0 && (reply.empty() || member_of(reply, "address").is_string());
       }},
      {[](const ChainConfigs& c, const Replies&) {
         return balance_read(run_to_end(trc20_balance_of(c.tron, std::string(kTrc20UsdtContract), own_tron)));
       },
       // Only a call that ran gives its word: a failed one may answer a word of zeros.
       [](const json& reply, Uint128 balance) {
         const json& word = member_of(reply, "constant_result");
         return tron_call_ran(reply) && word.is_array() && !word.empty() && holds_number(word[0], balance);
       }},
      {[](const ChainConfigs& c, const Replies&) {
        return described(
            run_to_end(tron_create_transaction(c.tron, kOwnTron, kOwnTron, 1)),
            [](const std::pair<std::string, json>& built) { return built.first + " " + compact(built.second); });
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return history_read(run_to_end(tron_get(c.tron, "/v1/accounts/transactions")), "data",
                            [](const json& a) { return parse_trx_transactions(a, kOwnTronHex, kTrxDecimals); });
      }},
      {[](const ChainConfigs& c, const Replies&) {
        return history_read(run_to_end(tron_get(c.tron, "/v1/accounts/transactions/trc20")), "data",
                            [](const json& a) { return parse_trc20_transfers(a, kOwnTron, kUsdtDecimals); });
      }},
      {[](const ChainConfigs&, const Replies& r) { return server_record(r, read_antifraud_status); }},
      {[](const ChainConfigs&, const Replies& r) { return server_record(r, read_wallet_public_availability); }},
      {[](const ChainConfigs&, const Replies& r) { return server_record(r, read_custodial_wallet_status); }},
      {[](const ChainConfigs&, const Replies& r) { return server_record(r, read_custodial_deposit_intent); }},
      {[](const ChainConfigs&, const Replies& r) {
        const auto strict = parse_reply_json(r.front().body);
        if (!strict) return Read{"refused: " + strict.error(), std::nullopt};
        const auto plain = json::parse(r.front().body, nullptr, false);
        require(!plain.is_discarded() && plain == *strict, "the strict reader reads what nlohmann reads");
        return Read{strict->dump(), std::nullopt};
      }},
  };
  return table;
}

// A balance was read from the replies: one of them backs it.
void check_balance_backed(const Reader& reader, Uint128 balance,
                          const std::vector<korvallin::fuzz::CannedReply>& replies) {
  for (const auto& reply : replies) {
    const auto read = korvallin::parse_bounded_json(reply.body);
    if (read && reader.backs(*read, balance)) return;
  }
  require(false, "a balance comes from a reply that backs it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const ChainConfigs chains = configs();
  const Reader& reader = readers()[static_cast<std::uint8_t>(data[0] - 'a') % readers().size()];
  const auto replies = korvallin::fuzz::read_reply_script(korvallin::fuzz::as_text(data + 1, size - 1));
  korvallin::fuzz::answer_in_turn(replies);
  const Read first = reader.read(chains, replies);
  korvallin::fuzz::answer_in_turn(replies);
  const Read again = reader.read(chains, replies);
  require(first.record == again.record, "the same replies read twice give the same record");
  if (first.balance) check_balance_backed(reader, *first.balance, replies);
  return 0;
}
