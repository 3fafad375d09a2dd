// The desktop window's first sign-in code, asked for by the host as it starts: the server answers
// while the browser is still starting, and the sign-in screen finds the code when it asks for it.
// Thread rules: start() and take() may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/async/async_lock.hpp"
#include "error.hpp"

namespace korvallin::commands {

// What a sign-in code is asked for with.
struct QrDevice {
  std::string client_device_id;
  std::string device_name;
  std::string platform;
  std::string device_type;

  bool operator==(const QrDevice&) const = default;
  nlohmann::json body() const;
  // The request that asks the server for a code for this device.
  api::ApiRequest create_request() const;
};

// The fields the desktop page sends for this machine: the id it binds to `app_machine_id` and the
// name it gives a Linux computer.
QrDevice desktop_qr_device(std::string_view app_machine_id);

class EarlyQrCode : public std::enable_shared_from_this<EarlyQrCode> {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit EarlyQrCode(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Asks the server for a code for `device` on `executor`. `client` must outlive the executor's work.
  void start(boost::asio::any_io_executor executor, api::ApiClient& client, QrDevice device);

  // The answer to the request of start (the code, or why there is none), once, if it was asked for
  // `device` and is still fresh; while it is on its way this waits for it. None otherwise: the caller
  // asks anew.
  boost::asio::awaitable<std::optional<Result<Json>>> take(const QrDevice& device);

 private:
  Clock clock_;
  async::AsyncLock in_flight_;  // held by the request from start until its answer is kept
  std::mutex mu_;
  std::optional<QrDevice> device_;  // guarded by mu_; cleared once taken
  std::optional<Result<Json>> answer_;  // guarded by mu_
  std::chrono::steady_clock::time_point usable_until_{};  // guarded by mu_
};

}  // namespace korvallin::commands
