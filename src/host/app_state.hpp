// The one record of shared services that command families are built from.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "core/call_engine/engine/call_engine.hpp"
#include "core/realtime/livekit_socket_registry.hpp"
#include "core/realtime/realtime_link.hpp"
#include "core/session/session.hpp"
#include "core/wallet/wallet_service.hpp"

namespace korvallin::host {

// Built once by the setup hook and kept until the process ends; each service guards itself.
struct AppState {
  std::shared_ptr<api::ApiClient> api;
  std::shared_ptr<cache::LocalStore> cache;
  std::shared_ptr<realtime::RealtimeLink> realtime;
  std::shared_ptr<WalletService> wallet;
  std::shared_ptr<session::Session> session;
  std::shared_ptr<call_engine::CallEngine> call_engine;
  std::shared_ptr<realtime::LiveKitSocketRegistry> livekit_sockets;
};

}  // namespace korvallin::host
