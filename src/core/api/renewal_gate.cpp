#include "core/api/renewal_gate.hpp"

namespace korvallin::api {

Result<void> RenewalGate::run(std::uint64_t epoch, const std::function<std::uint64_t()>& current_epoch,
                              const std::function<Result<void>()>& renew) {
  std::unique_lock lock(mu_);
  if (current_epoch() != epoch) return {};
  if (flight_ && flight_->epoch == epoch) {
    auto outcome = flight_->outcome;
    lock.unlock();
    return outcome.get();
  }
  std::promise<Result<void>> leader;
  flight_ = Flight{epoch, leader.get_future().share()};
  lock.unlock();

  auto result = renew();
  lock.lock();
  flight_.reset();
  lock.unlock();
  leader.set_value(result);
  return result;
}

}  // namespace korvallin::api
