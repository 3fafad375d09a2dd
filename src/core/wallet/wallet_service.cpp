#include "core/wallet/wallet_service.hpp"

namespace korvallin {

void WalletService::lock_all() {
  std::lock_guard lock(mu_);
  wallets_.clear();
}

}  // namespace korvallin
