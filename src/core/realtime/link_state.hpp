// The realtime link's shared parts: running flag, generation and sender slot.
// Any thread may call every method. Flag and generation change only under life_mu_,
// so a start, a stop and a task's own end never interleave; the slot sits under slot_mu_.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "error.hpp"

namespace korvallin::realtime {

class WsConnection;

class LinkState {
 public:
  // Sets the running flag; the new generation when the link was idle, nothing when it runs.
  std::optional<std::uint64_t> begin();
  // Clears the flag, advances the generation and closes the connection in the slot.
  void halt();
  // A task that ends for want of a session clears the flag when it is still current,
  // so the next start (a new sign-in) starts a new task.
  void retire(std::uint64_t own);

  bool is_current(std::uint64_t own) const { return running_.load() && generation_.load() == own; }

  // Puts a task's connection into the slot while the task is current, then runs `announce` under the
  // slot's lock, so a stop either comes first (false, nothing announced) or waits until the announcement
  // is out: after halt() returns, a stopped task never announces its connection.
  bool fill_slot(std::uint64_t own, std::shared_ptr<WsConnection> connection, const std::function<void()>& announce);
  // Empties the slot unless a stop or restart happened since the task began; true when it did.
  bool release_slot(std::uint64_t own);

  // Queues one text frame on the connection in the slot, under the slot's lock.
  Result<void> send(std::string text);

 private:
  std::mutex life_mu_;
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> generation_{0};

  std::mutex slot_mu_;
  std::shared_ptr<WsConnection> slot_;  // guarded by slot_mu_
};

}  // namespace korvallin::realtime
