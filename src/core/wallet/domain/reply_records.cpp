#include "core/wallet/domain/reply_records.hpp"

#include <limits>
#include <set>

#include "core/json/bounded_json.hpp"
#include "core/wallet/domain/json_fields.hpp"

namespace korvallin::wallet {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxDepth = 32;

// nlohmann's DOM builder with a key set per open object.
class StrictSax final : public nlohmann::json_sax<json> {
 public:
  explicit StrictSax(json& out) : dom_(out, /*allow_exceptions=*/false) {}
  const std::optional<std::string>& fault() const { return fault_; }

  bool null() override { return dom_.null(); }
  bool boolean(bool v) override { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) override { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override { return dom_.number_float(v, s); }
  bool string(string_t& v) override { return dom_.string(v); }
  bool binary(binary_t& v) override { return dom_.binary(v); }
  bool start_object(std::size_t n) override { return open() && (keys_.emplace_back(), dom_.start_object(n)); }
  bool key(string_t& k) override {
    if (!keys_.back().insert(k).second) return fail("duplicate field `" + k + "`");
    return dom_.key(k);
  }
  bool end_object() override {
    keys_.pop_back();
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) override { return open() && dom_.start_array(n); }
  bool end_array() override {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) override {
    if (!fault_) fault_ = e.what();
    return dom_.parse_error(at, token, e);
  }

 private:
  bool open() { return ++depth_ <= kMaxDepth || fail("nesting too deep"); }
  bool fail(std::string text) {
    fault_ = std::move(text);
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<std::set<std::string>> keys_;
  std::size_t depth_ = 0;
  std::optional<std::string> fault_;
};

std::string type_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::number_float:
      return "floating point";
    default:
      return "integer";
  }
}

std::unexpected<std::string> wrong_type(const json& value, std::string_view expected) {
  return std::unexpected("invalid type: " + type_of(value) + ", expected " + std::string(expected));
}

// The members of one reply object, read by name.
class Fields {
 public:
  static ReadResult<Fields> of(const json& value, std::string_view record) {
    if (!value.is_object()) return wrong_type(value, "struct " + std::string(record));
    return Fields(value);
  }

  ReadResult<const json*> required(const char* key) const {
    const auto it = object_.find(key);
    if (it == object_.end()) return std::unexpected("missing field `" + std::string(key) + "`");
    return &*it;
  }
  // Missing and null both mean no value.
  const json* optional(const char* key) const {
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }

 private:
  explicit Fields(const json& object) : object_(object) {}
  const json& object_;
};

ReadResult<std::string> text(const json& value) {
  if (!value.is_string()) return wrong_type(value, "a string");
  return value.get<std::string>();
}

ReadResult<bool> boolean(const json& value) {
  if (!value.is_boolean()) return wrong_type(value, "a boolean");
  return value.get<bool>();
}

ReadResult<std::int64_t> signed64(const json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max()) {
    return value.get<std::int64_t>();
  }
  return wrong_type(value, "i64");
}

template <class T>
ReadResult<T> required_as(const Fields& fields, const char* key, ReadResult<T> (*read)(const json&)) {
  const auto value = fields.required(key);
  if (!value) return std::unexpected(value.error());
  return read(**value);
}

ReadResult<std::string> required_text(const Fields& fields, const char* key) { return required_as(fields, key, text); }

ReadResult<std::optional<std::string>> optional_text(const Fields& fields, const char* key) {
  const json* value = fields.optional(key);
  if (value == nullptr) return std::nullopt;
  auto read = text(*value);
  if (!read) return std::unexpected(read.error());
  return std::move(*read);
}

// "address" of an optional nested object ("jetton", "wallet_address").
ReadResult<std::optional<std::string>> nested_address(const Fields& fields, const char* key, std::string_view record) {
  const json* value = fields.optional(key);
  if (value == nullptr) return std::nullopt;
  const auto nested = Fields::of(*value, record);
  if (!nested) return std::unexpected(nested.error());
  return optional_text(*nested, "address");
}

template <class T>
ReadResult<T> parsed_then(std::string_view text, ReadResult<T> (*read)(const json&)) {
  const auto value = parse_reply_json(text);
  if (!value) return std::unexpected(value.error());
  return read(*value);
}

ReadResult<SeqnoResponse> seqno_from(const json& reply) {
  const auto fields = Fields::of(reply, "SeqnoResponse");
  if (!fields) return std::unexpected(fields.error());
  const auto seqno = fields->required("seqno");
  if (!seqno) return std::unexpected(seqno.error());
  const json& v = **seqno;
  if (!v.is_number_integer()) return wrong_type(v, "u32");
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected("invalid value: integer `" + v.dump() + "`, expected u32");
  }
  return SeqnoResponse{v.get<std::uint32_t>()};
}

ReadResult<JettonBalanceEntry> jetton_entry_from(const json& value) {
  const auto fields = Fields::of(value, "JettonBalanceEntry");
  if (!fields) return std::unexpected(fields.error());
  auto balance = required_text(*fields, "balance");
  if (!balance) return std::unexpected(balance.error());
  auto jetton = nested_address(*fields, "jetton", "JettonMeta");
  if (!jetton) return std::unexpected(jetton.error());
  auto wallet = nested_address(*fields, "wallet_address", "AccountRef");
  if (!wallet) return std::unexpected(wallet.error());
  return JettonBalanceEntry{std::move(*balance), std::move(*jetton), std::move(*wallet)};
}

ReadResult<JettonsResponse> jettons_from(const json& reply) {
  const auto fields = Fields::of(reply, "JettonsResponse");
  if (!fields) return std::unexpected(fields.error());
  JettonsResponse out;
  const auto it = reply.find("balances");
  if (it == reply.end()) return out;
  if (!it->is_array()) return wrong_type(*it, "a sequence");
  for (const json& item : *it) {
    auto entry = jetton_entry_from(item);
    if (!entry) return std::unexpected(entry.error());
    out.balances.push_back(std::move(*entry));
  }
  return out;
}

ReadResult<AccountResponse> account_from(const json& reply) {
  const auto fields = Fields::of(reply, "AccountResponse");
  if (!fields) return std::unexpected(fields.error());
  auto balance = required_text(*fields, "balance");
  if (!balance) return std::unexpected(balance.error());
  auto status = optional_text(*fields, "status");
  if (!status) return std::unexpected(status.error());
  return AccountResponse{std::move(*balance), std::move(*status)};
}

// Reads each named text member into its field, in order, stopping at the first fault.
template <class T>
ReadResult<T> texts_into(const Fields& fields, T out,
                         std::initializer_list<std::pair<const char*, std::string T::*>> members) {
  for (const auto& [key, member] : members) {
    auto value = required_text(fields, key);
    if (!value) return std::unexpected(value.error());
    out.*member = std::move(*value);
  }
  return out;
}

}  // namespace

ReadResult<json> parse_reply_json(std::string_view text) {
  if (holds_raw_nul(text)) return std::unexpected("malformed JSON");
  json out;
  StrictSax sax(out);
  const bool ok =
      json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || out.is_discarded()) return std::unexpected(sax.fault().value_or("malformed JSON"));
  return out;
}

ReadResult<SeqnoResponse> read_seqno_response(std::string_view text) { return parsed_then(text, seqno_from); }
ReadResult<JettonsResponse> read_jettons_response(std::string_view text) { return parsed_then(text, jettons_from); }
ReadResult<AccountResponse> read_account_response(std::string_view text) { return parsed_then(text, account_from); }

AntifraudStatus read_antifraud_status(const json& reply) {
  AntifraudStatus out;
  if (!reply.is_object()) return out;
  if (const auto it = reply.find("suspicious"); it != reply.end() && it->is_boolean()) out.suspicious = it->get<bool>();
  if (const auto it = reply.find("distinctAccounts"); it != reply.end())
    out.distinct_accounts = signed64(*it).value_or(0);
  if (const auto it = reply.find("status"); it != reply.end() && it->is_string()) out.status = it->get<std::string>();
  if (const auto it = reply.find("message"); it != reply.end() && it->is_string()) out.message = it->get<std::string>();
  return out;
}

ReadResult<WalletPublicAvailability> read_wallet_public_availability(const json& reply) {
  const auto fields = Fields::of(reply, "WalletPublicAvailability");
  if (!fields) return std::unexpected(fields.error());
  const auto flag = required_as(*fields, "hasWallet", boolean);
  if (!flag) return std::unexpected(flag.error());
  WalletPublicAvailability out;
  out.has_wallet = *flag;
  for (const auto& [key, member] : {std::pair{"tonAddress", &WalletPublicAvailability::ton_address},
                                    std::pair{"usdtTonAddress", &WalletPublicAvailability::usdt_ton_address},
                                    std::pair{"usdtTrcAddress", &WalletPublicAvailability::usdt_trc_address},
                                    std::pair{"updatedAt", &WalletPublicAvailability::updated_at}}) {
    auto value = optional_text(*fields, key);
    if (!value) return std::unexpected(value.error());
    out.*member = std::move(*value);
  }
  return out;
}

ReadResult<CustodialWalletStatus> read_custodial_wallet_status(const json& reply) {
  const auto fields = Fields::of(reply, "CustodialWalletStatus");
  if (!fields) return std::unexpected(fields.error());
  const auto enabled = required_as(*fields, "enabled", boolean);
  if (!enabled) return std::unexpected(enabled.error());
  CustodialWalletStatus status;
  status.enabled = *enabled;
  auto out = texts_into(*fields, std::move(status),
                        {{"depositLimitUsd", &CustodialWalletStatus::deposit_limit_usd},
                         {"depositUsedUsd", &CustodialWalletStatus::deposit_used_usd},
                         {"depositRemainUsd", &CustodialWalletStatus::deposit_remain_usd}});
  if (!out) return out;
  const auto balances = fields->required("balances");
  if (!balances) return std::unexpected(balances.error());
  if (!(*balances)->is_array()) return wrong_type(**balances, "a sequence");
  for (const json& item : **balances) {
    const auto entry = Fields::of(item, "CustodialAssetBalance");
    if (!entry) return std::unexpected(entry.error());
    auto balance = texts_into(*entry, CustodialAssetBalance{},
                              {{"asset", &CustodialAssetBalance::asset},
                               {"network", &CustodialAssetBalance::network},
                               {"balance", &CustodialAssetBalance::balance}});
    if (!balance) return std::unexpected(balance.error());
    const auto minor = required_as(*entry, "balanceMinor", signed64);
    if (!minor) return std::unexpected(minor.error());
    balance->balance_minor = *minor;
    out->balances.push_back(std::move(*balance));
  }
  return out;
}

ReadResult<CustodialDepositIntent> read_custodial_deposit_intent(const json& reply) {
  const auto fields = Fields::of(reply, "CustodialDepositIntent");
  if (!fields) return std::unexpected(fields.error());
  using I = CustodialDepositIntent;
  return texts_into(*fields, I{},
                    {{"id", &I::id},
                     {"asset", &I::asset},
                     {"network", &I::network},
                     {"amount", &I::amount},
                     {"amountUsd", &I::amount_usd},
                     {"status", &I::status},
                     {"depositLimitUsd", &I::deposit_limit_usd},
                     {"createdAt", &I::created_at}});
}

Json AntifraudStatus::to_json() const {
  Json out = {{"suspicious", suspicious}, {"distinctAccounts", distinct_accounts}, {"status", status}};
  put_optional(out, "message", message);
  return out;
}

Json WalletPublicAvailability::to_json() const {
  Json out = {{"hasWallet", has_wallet}};
  put_optional(out, "tonAddress", ton_address);
  put_optional(out, "usdtTonAddress", usdt_ton_address);
  put_optional(out, "usdtTrcAddress", usdt_trc_address);
  put_optional(out, "updatedAt", updated_at);
  return out;
}

Json CustodialAssetBalance::to_json() const {
  return {{"asset", asset}, {"network", network}, {"balance", balance}, {"balanceMinor", balance_minor}};
}

Json CustodialWalletStatus::to_json() const {
  Json out = Json::object();
  out["enabled"] = enabled;
  out["depositLimitUsd"] = deposit_limit_usd;
  out["depositUsedUsd"] = deposit_used_usd;
  out["depositRemainUsd"] = deposit_remain_usd;
  out["balances"] = Json::array();
  for (const CustodialAssetBalance& b : balances) out["balances"].push_back(b.to_json());
  return out;
}

Json CustodialDepositIntent::to_json() const {
  return {{"id", id},
          {"asset", asset},
          {"network", network},
          {"amount", amount},
          {"amountUsd", amount_usd},
          {"status", status},
          {"depositLimitUsd", deposit_limit_usd},
          {"createdAt", created_at}};
}

}  // namespace korvallin::wallet
