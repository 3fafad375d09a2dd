// The one record of shared services that command families are built from.
#pragma once

#include <memory>

#include "core/wallet/wallet_service.hpp"

namespace korvallin::host {

// Built once by the setup hook and kept until the process ends; each service guards itself.
struct AppState {
  std::shared_ptr<WalletService> wallet;
};

}  // namespace korvallin::host
