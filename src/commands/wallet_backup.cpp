#include "commands/wallet_backup.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

#include "commands/wallet_frame.hpp"
#include "core/wallet/backup/backup_code.hpp"
#include "core/wallet/backup/verifier_key.hpp"
#include "core/wallet/service/backup_blob.hpp"
#include "core/wallet/service/wallet_lifecycle.hpp"
#include "dispatch/args.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using dispatch::params;
using dispatch::arg::str;
using dispatch::arg::str_list;
using nlohmann::json;
using wallet::BackupChallengeTicket;
using Answer = asio::awaitable<Result<Json>>;
using Kind = WalletError::Kind;

constexpr const char* kBackupPath = "/wallet/backup";

// The challenges opened by this process, by id: the proof signs the nonce the page never sees.
// Whether one is still good is the server's to say; a few are kept, and an old one dropped only
// means opening another.
class OpenChallenges {
 public:
  void add(BackupChallengeTicket ticket) {
    const std::scoped_lock lock(mu_);
    if (!tickets_.contains(ticket.id)) {
      if (tickets_.size() >= kKept) {
        tickets_.erase(order_.front());
        order_.pop_front();
      }
      order_.push_back(ticket.id);
    }
    tickets_.insert_or_assign(ticket.id, std::move(ticket));
  }
  std::optional<BackupChallengeTicket> find(const std::string& id) {
    const std::scoped_lock lock(mu_);
    const auto found = tickets_.find(id);
    if (found == tickets_.end()) return std::nullopt;
    return found->second;
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::mutex mu_;
  std::map<std::string, BackupChallengeTicket> tickets_;  // guarded by mu_
  std::deque<std::string> order_;                         // guarded by mu_
};

bool is_not_found(const AppError& error) {
  const auto* api = error.get<ApiFailure>();
  return api != nullptr && api->status == 404;
}

std::optional<std::string> string_member(const json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The server's backup record: none for a 404, else an object whose "blob" is text. Any other
// success reply (null, {}, a text) is no backup, and reporting one would be a lie.
Result<std::optional<json>> backup_record(Result<json> reply) {
  if (!reply) {
    if (is_not_found(reply.error())) return std::nullopt;
    return std::unexpected(std::move(reply.error()));
  }
  if (!string_member(*reply, "blob")) return std::unexpected(AppError::serialization("backup record without blob"));
  return std::optional<json>(std::move(*reply));
}

template <class T>
asio::awaitable<Result<T>> on_pool(WalletService& service, std::function<WalletResult<T>()> work) {
  auto done = co_await on_wallet_pool(service, work);
  co_return as_command_result(std::move(done));
}

Result<Json> acknowledged(const Result<json>& sent) {
  if (!sent) return std::unexpected(sent.error());
  return Json(nullptr);
}

using BlobAndDevice = std::pair<std::string, std::string>;

// The unlocked wallet's seed sealed under `password`, with this device's id.
asio::awaitable<Result<BlobAndDevice>> seal_backup(WalletService& service, const std::string& id,
                                                   const std::string& password) {
  co_return co_await on_pool<BlobAndDevice>(service, [&]() -> WalletResult<BlobAndDevice> {
    auto account = service.account_wallet_dir(id);
    if (!account) return std::unexpected(account.error());
    return wallet::create_backup_blob(**account, password);
  });
}

asio::awaitable<Result<json>> put_backup(api::ApiClient& client, const BlobAndDevice& sealed) {
  const api::ApiRequest request =
      api::with_body(api::HttpMethod::put, kBackupPath, json{{"blob", sealed.first}, {"originDevice", sealed.second}});
  co_return co_await client.request(request);
}

Answer upload_command(api::ApiClient& client, WalletService& service, std::string password) {
  auto id = wallet_account_id(client);
  if (!id) co_return std::unexpected(id.error());
  auto sealed = co_await seal_backup(service, *id, password);
  wipe_secret(password);
  if (!sealed) co_return std::unexpected(sealed.error());
  co_return acknowledged(co_await put_backup(client, *sealed));
}

Answer status_command(api::ApiClient& client, WalletService& service) {
  auto id = wallet_account_id(client);
  if (!id) co_return std::unexpected(id.error());
  auto device = co_await on_pool<std::optional<std::string>>(service, [&] { return wallet_device_dir_id(service, *id); });
  if (!device) co_return std::unexpected(device.error());
  auto record = backup_record(co_await client.request(api::get(kBackupPath)));
  if (!record) co_return std::unexpected(record.error());
  wallet::BackupStatus status;
  if (!*record) co_return status.to_json();
  status.exists = true;
  status.origin_device = string_member(**record, "originDevice");
  status.updated_at = string_member(**record, "updatedAt");
  status.foreign = status.origin_device && *device && *status.origin_device != **device;
  co_return status.to_json();
}

Answer restore_command(api::ApiClient& client, WalletService& service, std::string password) {
  auto owner = wallet_account(client, service);
  if (!owner) co_return std::unexpected(owner.error());
  const std::string& id = owner->id;
  auto record = co_await client.request(api::get(kBackupPath));
  if (!record) co_return std::unexpected(record.error());
  auto blob = string_member(*record, "blob");
  if (!blob) co_return std::unexpected(AppError::wallet(WalletError(Kind::kInternal, "backup response missing blob")));
  auto restored = co_await on_pool<std::monostate>(service, [&]() -> WalletResult<std::monostate> {
    auto done = wallet::restore_from_backup(service, id, *blob, password, owner->epoch);
    if (!done) return std::unexpected(done.error());
    return std::monostate();
  });
  if (!restored) {
    wipe_secret(password);
    co_return std::unexpected(restored.error());
  }
  // The server's copy now names this device as its origin.
  auto sealed = co_await seal_backup(service, id, password);
  wipe_secret(password);
  if (!sealed) co_return std::unexpected(sealed.error());
  co_return acknowledged(co_await put_backup(client, *sealed));
}

Answer register_verifier_command(api::ApiClient& client, WalletService& service, std::string mnemonic) {
  auto owner = wallet_account(client, service);
  if (!owner) co_return std::unexpected(owner.error());
  auto key = co_await on_pool<std::string>(service, [&]() -> WalletResult<std::string> {
    if (auto unlocked = ensure_unlocked(service, owner->id, owner->epoch); !unlocked) {
      return std::unexpected(unlocked.error());
    }
    auto account = service.account_wallet_dir(owner->id);
    if (!account) return std::unexpected(account.error());
    return wallet::register_seed_verifier(**account, mnemonic);
  });
  wipe_secret(mnemonic);
  if (!key) co_return std::unexpected(key.error());
  const api::ApiRequest request =
      api::with_body(api::HttpMethod::put, "/wallet/backup/challenge-material", json{{"verifierPublicKey", *key}});
  co_return acknowledged(co_await client.request(request));
}

// Positions: the integer elements that fit 32 bits, in order; everything else is skipped.
BackupChallengeTicket read_challenge(const json& reply) {
  BackupChallengeTicket ticket{string_member(reply, "challengeId").value_or(""), {},
                               string_member(reply, "nonce").value_or("")};
  if (reply.is_object() && reply.contains("positions") && reply["positions"].is_array()) {
    for (const json& item : reply["positions"]) {
      if (item.is_number_unsigned()) {
        if (std::in_range<std::int32_t>(item.get<std::uint64_t>())) ticket.positions.push_back(item.get<std::int32_t>());
      } else if (item.is_number_integer() && std::in_range<std::int32_t>(item.get<std::int64_t>())) {
        ticket.positions.push_back(item.get<std::int32_t>());
      }
    }
  }
  return ticket;
}

Answer open_challenge_command(api::ApiClient& client, OpenChallenges& open) {
  auto reply = co_await client.request(api::without_body(api::HttpMethod::post, "/wallet/backup/challenge"));
  if (!reply) co_return std::unexpected(reply.error());
  BackupChallengeTicket ticket = read_challenge(*reply);
  Json answer = Json::object();
  answer["challengeId"] = ticket.id;
  answer["positions"] = ticket.positions;
  answer["expiresAt"] = string_member(*reply, "expiresAt").value_or("");
  if (!ticket.id.empty()) open.add(std::move(ticket));
  co_return answer;
}

struct Proven {
  std::string proof;
  std::optional<BlobAndDevice> sealed;  // enable only
};

// Unlocks, checks the answers against this device's records and signs the operation; for
// enable also seals the backup under the new code. Nothing is sent before all of it passed.
asio::awaitable<Result<Proven>> prove(WalletService& service, const WalletAccount& owner,
                                      const BackupChallengeTicket& ticket, const std::vector<std::string>& answers,
                                      const std::string* password) {
  co_return co_await on_pool<Proven>(service, [&]() -> WalletResult<Proven> {
    if (auto unlocked = ensure_unlocked(service, owner.id, owner.epoch); !unlocked) {
      return std::unexpected(unlocked.error());
    }
    auto account = service.account_wallet_dir(owner.id);
    if (!account) return std::unexpected(account.error());
    if (auto checked = wallet::check_backup_answers(**account, ticket, answers); !checked) {
      return std::unexpected(checked.error());
    }
    Proven out;
    if (password != nullptr) {
      auto sealed = wallet::create_backup_blob(**account, *password);
      if (!sealed) return std::unexpected(sealed.error());
      out.sealed = std::move(*sealed);
    }
    const auto operation = password != nullptr ? wallet::kProofEnable : wallet::kProofDisable;
    const std::optional<std::string_view> blob =
        out.sealed ? std::optional<std::string_view>(out.sealed->first) : std::nullopt;
    auto proof = wallet::sign_backup_proof(**account, ticket, operation, blob);
    if (!proof) return std::unexpected(proof.error());
    out.proof = std::move(*proof);
    return out;
  });
}

Result<BackupChallengeTicket> opened(OpenChallenges& open, const std::string& challenge_id) {
  auto ticket = open.find(challenge_id);
  if (!ticket) {
    return std::unexpected(AppError::wallet(WalletError(Kind::kInternal, "backup challenge not opened on this device")));
  }
  return std::move(*ticket);
}

Answer enable_code_command(api::ApiClient& client, WalletService& service, OpenChallenges& open,
                           std::string challenge_id, std::vector<std::string> answers, std::string password) {
  auto owner = wallet_account(client, service);
  if (!owner) co_return std::unexpected(owner.error());
  auto ticket = opened(open, challenge_id);
  if (!ticket) co_return std::unexpected(ticket.error());
  auto proven = co_await prove(service, *owner, *ticket, answers, &password);
  wipe_secret(password);
  wallet::wipe_words(answers);
  if (!proven) co_return std::unexpected(proven.error());
  json body = json::object();
  body["challengeId"] = challenge_id;
  body["proof"] = proven->proof;
  body["blob"] = proven->sealed->first;
  body["originDevice"] = proven->sealed->second;
  const api::ApiRequest request = api::with_body(api::HttpMethod::put, "/wallet/backup/verified", std::move(body));
  co_return acknowledged(co_await client.request(request));
}

Answer disable_code_command(api::ApiClient& client, WalletService& service, OpenChallenges& open,
                            std::string challenge_id, std::vector<std::string> answers) {
  auto owner = wallet_account(client, service);
  if (!owner) co_return std::unexpected(owner.error());
  auto ticket = opened(open, challenge_id);
  if (!ticket) co_return std::unexpected(ticket.error());
  auto proven = co_await prove(service, *owner, *ticket, answers, nullptr);
  wallet::wipe_words(answers);
  if (!proven) co_return std::unexpected(proven.error());
  json body = json::object();
  body["challengeId"] = challenge_id;
  body["proof"] = proven->proof;
  const api::ApiRequest request = api::post("/wallet/backup/delete", std::move(body));
  co_return acknowledged(co_await client.request(request));
}

Answer code_status_command(api::ApiClient& client, WalletService& service) {
  auto id = wallet_account_id(client);
  if (!id) co_return std::unexpected(id.error());
  struct Local {
    wallet::WalletStatus wallet;
    bool has_records = false;
  };
  auto local = co_await on_pool<Local>(service, [&]() -> WalletResult<Local> {
    auto account = service.account_wallet_dir(*id);
    if (!account) return std::unexpected(account.error());
    auto status = (*account)->status();
    if (!status) return std::unexpected(status.error());
    return Local{*status, status->exists && wallet::has_verifier_records(**account)};
  });
  if (!local) co_return std::unexpected(local.error());
  wallet::BackupCodeStatus status;
  status.wallet_exists = local->wallet.exists;
  status.mode = local->wallet.mode;
  auto record = backup_record(co_await client.request(api::get(kBackupPath)));
  if (!record) co_return std::unexpected(record.error());
  if (*record) {
    status.backup_exists = true;
    status.backup_updated_at = string_member(**record, "updatedAt");
  }
  auto material = co_await client.request(api::get("/wallet/backup/challenge-status"));
  if (!material && !is_not_found(material.error())) co_return std::unexpected(material.error());
  const bool registered = material && material->is_object() && material->contains("registered") &&
                          (*material)["registered"].is_boolean() && (*material)["registered"].get<bool>();
  // A wallet on this device proves with its own records: without them it cannot answer yet.
  status.challenge_ready = registered && (!status.wallet_exists || local->has_records);
  status.simple_sync = !status.challenge_ready && status.mode == wallet::WalletMode::kStandard;
  co_return status.to_json();
}

}  // namespace

void register_wallet_backup(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service) {
  auto open = std::make_shared<OpenChallenges>();
  d.task("wallet_backup_upload", params(str("password")), [&client, &service](std::string password) {
    return upload_command(client, service, std::move(password));
  });
  d.task("wallet_backup_status", params(), [&client, &service] { return status_command(client, service); });
  d.task("wallet_backup_restore", params(str("password")), [&client, &service](std::string password) {
    return restore_command(client, service, std::move(password));
  });
  d.task("wallet_backup_register_seed_verifier", params(str("mnemonic")), [&client, &service](std::string mnemonic) {
    return register_verifier_command(client, service, std::move(mnemonic));
  });
  d.task("wallet_backup_open_challenge", params(), [&client, open] { return open_challenge_command(client, *open); });
  d.task("wallet_backup_enable_code", params(str("challengeId"), str_list("answers"), str("password")),
         [&client, &service, open](std::string challenge_id, std::vector<std::string> answers, std::string password) {
           return enable_code_command(client, service, *open, std::move(challenge_id), std::move(answers),
                                      std::move(password));
         });
  d.task("wallet_backup_disable_code", params(str("challengeId"), str_list("answers")),
         [&client, &service, open](std::string challenge_id, std::vector<std::string> answers) {
           return disable_code_command(client, service, *open, std::move(challenge_id), std::move(answers));
         });
  d.task("wallet_backup_code_status", params(), [&client, &service] { return code_status_command(client, service); });
}

}  // namespace korvallin::commands
