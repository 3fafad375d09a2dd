// Single-flight token renewal: callers that met the same expired pair share one renewal.
// Thread rules: run() may be called from any thread; it blocks while another caller renews.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

#include "error.hpp"

namespace korvallin::api {

class RenewalGate {
 public:
  // `epoch` names the pair the caller's request was sent with. When `current_epoch()` has
  // moved on, the pair was replaced already and nothing runs. When a renewal of that pair is
  // under way, waits for its outcome. Otherwise runs `renew` and hands its outcome to waiters.
  Result<void> run(std::uint64_t epoch, const std::function<std::uint64_t()>& current_epoch,
                   const std::function<Result<void>()>& renew);

 private:
  struct Flight {
    std::uint64_t epoch = 0;
    std::shared_future<Result<void>> outcome;
  };

  std::mutex mu_;
  std::optional<Flight> flight_;  // guarded by mu_; the renewal running now, if any
};

}  // namespace korvallin::api
