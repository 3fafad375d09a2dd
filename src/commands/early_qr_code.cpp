#include "commands/early_qr_code.hpp"

#include <openssl/sha.h>

#include <array>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>

#include "core/api/json_reply.hpp"

namespace korvallin::commands {
namespace {

// The page names the computer after its browser's user agent, which says Linux here.
constexpr std::string_view kLinuxDeviceName = "Linux PC";
// Well inside a code's lifetime: the page asks for it within a second of the start.
constexpr auto kKeep = std::chrono::seconds(30);

}  // namespace

nlohmann::json QrDevice::body() const {
  return {{"client_device_id", client_device_id},
          {"device_name", device_name},
          {"platform", platform},
          {"device_type", device_type}};
}

api::ApiRequest QrDevice::create_request() const { return api::post("/auth/qr/create", body()); }

// The page's rule: the first 32 hex digits of SHA-256("tarnivelkos:device:" + id), shaped as a UUID.
QrDevice desktop_qr_device(std::string_view app_machine_id) {
  const std::string input = fmt::format("tarnivelkos:device:{}", app_machine_id);
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  std::string hex;
  for (std::size_t i = 0; i < 16; ++i) hex += fmt::format("{:02x}", digest[i]);
  const std::string id = fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                                     hex.substr(16, 4), hex.substr(20, 12));
  return {.client_device_id = id,
          .device_name = std::string(kLinuxDeviceName),
          .platform = "windows",
          .device_type = std::string(kLinuxDeviceName)};
}

EarlyQrCode::EarlyQrCode(Clock clock) : clock_(std::move(clock)) {}

void EarlyQrCode::start(boost::asio::any_io_executor executor, api::ApiClient& client, QrDevice device) {
  // Held from here, so a take that comes before the request has left still waits for its answer.
  auto held = in_flight_.try_lock();
  if (!held) return;  // started before
  {
    std::lock_guard lock(mu_);
    device_ = device;
  }
  boost::asio::co_spawn(
      executor,
      [self = shared_from_this(), &client, device = std::move(device),
       held = std::make_shared<async::AsyncLock::Guard>(std::move(*held))]() mutable -> boost::asio::awaitable<void> {
        auto answer = api::as_answer(co_await client.request_public(device.create_request()));
        {
          std::lock_guard lock(self->mu_);
          self->usable_until_ = self->clock_() + kKeep;
          self->answer_ = std::move(answer);
        }
        held.reset();
      },
      boost::asio::detached);
}

boost::asio::awaitable<std::optional<Result<Json>>> EarlyQrCode::take(const QrDevice& device) {
  {
    std::lock_guard lock(mu_);
    if (device_ != device) co_return std::nullopt;
    device_.reset();
  }
  auto held = co_await in_flight_.lock();
  std::lock_guard lock(mu_);
  auto answer = std::exchange(answer_, std::nullopt);
  if (!answer || clock_() >= usable_until_) co_return std::nullopt;
  co_return answer;
}

}  // namespace korvallin::commands
