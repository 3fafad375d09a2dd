#include "core/realtime/link_state.hpp"

#include "core/realtime/ws_connection.hpp"

namespace korvallin::realtime {

std::optional<std::uint64_t> LinkState::begin() {
  std::lock_guard lock(life_mu_);
  if (running_.exchange(true)) return std::nullopt;
  return ++generation_;
}

void LinkState::halt() {
  {
    std::lock_guard lock(life_mu_);
    running_ = false;
    ++generation_;
  }
  std::shared_ptr<WsConnection> connection;
  {
    std::lock_guard lock(slot_mu_);
    connection = std::move(slot_);
  }
  if (connection) connection->finish();
}

void LinkState::retire(std::uint64_t own) {
  std::lock_guard lock(life_mu_);
  if (is_current(own)) running_ = false;
}

bool LinkState::fill_slot(std::uint64_t own, std::shared_ptr<WsConnection> connection,
                          const std::function<void()>& announce) {
  // Checked under the slot's lock: a stop advances the generation before it empties the slot,
  // so a stale task can never leave its sender behind a stop.
  std::lock_guard lock(slot_mu_);
  if (!is_current(own)) return false;
  slot_ = std::move(connection);
  announce();
  return true;
}

bool LinkState::release_slot(std::uint64_t own) {
  std::lock_guard lock(slot_mu_);
  if (generation_.load() != own) return false;
  slot_.reset();
  return true;
}

Result<void> LinkState::send(std::string text) {
  std::lock_guard lock(slot_mu_);
  if (!slot_ || !slot_->send(std::move(text))) return std::unexpected(AppError::other("websocket not connected"));
  return {};
}

}  // namespace korvallin::realtime
