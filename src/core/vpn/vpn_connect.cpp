#include "core/vpn/vpn_connect.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/api/json_reply.hpp"
#include "core/secure/data_protector.hpp"
#include "core/vpn/dns_snapshot.hpp"
#include "core/vpn/tunnel_control.hpp"
#include "core/vpn/vpn_files.hpp"
#include "core/vpn/vpn_names.hpp"
#include "core/vpn/vpn_probe.hpp"
#include "core/vpn/vpn_status.hpp"
#include "core/vpn/vpn_teardown.hpp"
#include "core/vpn/vpn_texts.hpp"
#include "core/vpn/wg_config.hpp"
#include "core/vpn/wg_key.hpp"

namespace korvallin::vpn {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Failure = std::optional<std::string>;

// Waits for `ready`, pausing `step` after each no, `checks` times at most: true when it said yes,
// nullopt when the command was stopped.
template <class Ready>
asio::awaitable<std::optional<bool>> wait_until(Ready ready, int checks, std::chrono::milliseconds step,
                                                VpnPauses& pauses) {
  for (int check = 0; check < checks; ++check) {
    if (ready()) co_return true;
    if (!co_await pauses.pause(step)) co_return std::nullopt;
  }
  co_return false;
}

VpnStatus starting_record() {
  return {.connecting = true,
          .region = kDefaultVpnRegion,
          .city = kDefaultVpnCity,
          .server = kVpnServerLabel};
}

VpnStatus ended(VpnStatus record, std::string error) {
  record.connecting = false;
  record.error = std::move(error);
  return record;
}

std::string text_or(const Json& session, const char* key, const char* fallback) {
  const auto member = session.is_object() ? session.find(key) : session.end();
  return member != session.end() && member->is_string() ? member->get<std::string>() : fallback;
}

// The session's place and tunnel address, as the records show them.
VpnStatus with_place(VpnStatus record, const Json& session) {
  record.region = text_or(session, "region", kDefaultVpnRegion);
  record.city = text_or(session, "city", kDefaultVpnCity);
  record.address = text_or(session, "address", "");
  return record;
}

// The record is saved (a failure to save changes nothing) and answered.
Result<Json> save_and_answer(VpnContext& vpn, const VpnStatus& record) {
  (void)save_vpn_status(vpn.data_dir, record);
  return vpn_status_to_json(record);
}

// Takes the tunnel away again on the way out of a failed step.
void uninstall_and_restore(VpnContext& vpn, const std::optional<std::filesystem::path>& wireguard) {
  uninstall_tunnel_service(*vpn.system, wireguard);
  restore_dns(*vpn.system, vpn.data_dir);
}

asio::awaitable<Failure> bring_up(VpnContext& vpn, VpnPauses& pauses, const std::string& config) {
  auto& system = *vpn.system;
  const auto wireguard = find_wireguard_exe(system);
  if (!wireguard) co_return vpn_text::kNoWireguard;
  snapshot_dns(system, vpn.data_dir);
  uninstall_tunnel_service(system, wireguard);
  (void)co_await wait_for_tunnel_service(system, pauses, 4000ms);
  if (pauses.stopped()) co_return vpn_text::kCancelled;

  // The root program takes the configuration on standard input and checks it before wg-quick runs.
  const auto root = vpn_root_program();
  auto plain = run_hidden(system, root, {"up"}, config);
  if (!plain) co_return plain.error();
  if (*plain != 0) {
    if (pauses.stopped()) co_return vpn_text::kCancelled;
    auto elevated = run_elevated(system, root, {"up"}, config);
    if (!elevated) co_return elevated.error();
    if (*elevated != 0) {
      uninstall_and_restore(vpn, wireguard);
      co_return vpn_text::kInstallRefused;
    }
  }

  const auto service_running = [&] { return tunnel_service_running(system); };
  const auto adapter_up = [&] { return tunnel_adapter_up(system); };
  const auto handshake_done = [&] { return tunnel_has_handshake(system); };
  const auto running = co_await wait_until(service_running, 40, 250ms, pauses);
  if (!running) co_return vpn_text::kCancelled;
  if (!*running) {
    uninstall_and_restore(vpn, wireguard);
    co_return vpn_text::kServiceNotStarted;
  }
  // The adapter may come up late or never show; the handshake decides.
  const auto adapter = co_await wait_until(adapter_up, 20, 250ms, pauses);
  if (!adapter) co_return vpn_text::kCancelled;
  const auto handshake = co_await wait_until(handshake_done, 24, 500ms, pauses);
  if (!handshake) co_return vpn_text::kCancelled;
  if (!*handshake) {
    uninstall_and_restore(vpn, wireguard);
    co_return vpn_text::kNoHandshake;
  }
  if (!co_await pauses.pause(900ms)) co_return vpn_text::kCancelled;

  const Failure offline = co_await check_internet(vpn, pauses);
  if (offline) {
    if (pauses.stopped()) co_return vpn_text::kCancelled;
    uninstall_and_restore(vpn, wireguard);
    (void)co_await wait_for_tunnel_service(system, pauses, 5000ms);
    co_return offline;
  }
  if (!tunnel_service_running(system)) {
    uninstall_and_restore(vpn, wireguard);
    co_return vpn_text::kServiceStopped;
  }
  co_return std::nullopt;
}

// A key, configuration or file failure: the record says so.
Result<Json> internal_failure(VpnContext& vpn, const VpnStatus& start, const AppError& error) {
  (void)save_vpn_status(vpn.data_dir, ended(start, error.display()));
  return std::unexpected(error);
}

Result<WgKeyPair> computer_key(const std::filesystem::path& data_dir) {
  auto protector = DataProtector::open({});
  if (!protector) return std::unexpected(protector.error());
  return load_or_create_wg_key(data_dir, *protector);
}

}  // namespace

asio::awaitable<void> end_vpn_session(api::ApiClient& api) {
  const auto request = api::del("/vpn/session");
  (void)co_await api.request(request);
}

asio::awaitable<Result<Json>> vpn_connect(VpnContext& vpn, VpnTicket ticket) {
  VpnPauses pauses(vpn.worker, ticket);
  const VpnStatus start = starting_record();
  // Stopped while it waited for its turn: nothing done, nothing to save.
  if (pauses.stopped()) co_return vpn_status_to_json(ended(start, vpn_text::kCancelled));
  (void)save_vpn_status(vpn.data_dir, start);
  remove_stale_tunnel(*vpn.system, vpn.data_dir);
  if (pauses.stopped()) co_return save_and_answer(vpn, ended(start, vpn_text::kCancelled));

  auto key = computer_key(vpn.data_dir);
  if (!key) co_return internal_failure(vpn, start, key.error());

  const auto request = api::post("/vpn/session", {{"public_key", key->public_key}});
  auto reply = co_await vpn.api.request(request);
  auto session = api::as_answer(std::move(reply));
  if (!session) {
    co_return save_and_answer(vpn, ended(start, fmt::format(fmt::runtime(vpn_text::kNoServer), session.error().display())));
  }
  if (pauses.stopped()) {
    co_await end_vpn_session(vpn.api);
    co_return save_and_answer(vpn, ended(start, vpn_text::kCancelled));
  }
  auto config = build_wg_config(key->private_key, *session);
  // The session stays open on the server unless it is ended here.
  if (!config) {
    co_await end_vpn_session(vpn.api);
    co_return internal_failure(vpn, start, config.error());
  }
  if (auto swept = remove_stale_wg_config(vpn.data_dir); !swept) {
    co_await end_vpn_session(vpn.api);
    co_return internal_failure(vpn, start, swept.error());
  }

  const Failure failure = co_await bring_up(vpn, pauses, *config);
  if (!failure) {
    VpnStatus working = with_place({.server = kVpnServerLabel}, *session);
    working.connected = true;
    // The computer is tunnelled: the record says so even when the file cannot.
    if (auto saved = save_vpn_status(vpn.data_dir, working); !saved) {
      std::fprintf(stderr, "vpn_connect: the status file was not written: %s\n", saved.error().display().c_str());
    }
    co_return vpn_status_to_json(working);
  }
  (void)teardown_tunnel(*vpn.system, vpn.data_dir);
  co_await end_vpn_session(vpn.api);
  (void)save_vpn_status(vpn.data_dir, ended(start, *failure));
  co_return vpn_status_to_json(with_place(ended(start, *failure), *session));
}

}  // namespace korvallin::vpn
