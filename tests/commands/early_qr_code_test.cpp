// The sign-in code a signed-out window's host asks for as it starts, against the fake server.
#include <gtest/gtest.h>

#include "commands/early_qr_code.hpp"
#include "core/api/server_fixture.hpp"

namespace korvallin::testing {
namespace {

using commands::EarlyQrCode;
using commands::QrDevice;

class EarlyQrCodeTest : public ServerTest {
 protected:
  // `taken_after`: how long after the answer arrived the clock reads at the take.
  std::shared_ptr<EarlyQrCode> started(std::chrono::seconds taken_after = std::chrono::seconds(0)) {
    auto early = std::make_shared<EarlyQrCode>([taken_after, reads = 0]() mutable {
      return std::chrono::steady_clock::time_point{} + (reads++ == 0 ? std::chrono::seconds(0) : taken_after);
    });
    early->start(loop_.executor(), *client_, device_);
    return early;
  }

  std::optional<Result<Json>> take(EarlyQrCode& early, const QrDevice& device) { return await(early.take(device)); }

  std::size_t creates() { return server().requests("/api/v1/auth/qr/create").size(); }

  std::shared_ptr<api::ApiClient> client_ = make_client();
  QrDevice device_ = commands::desktop_qr_device("0f7e3a2c-1d4b-4c8e-9a6f-5b2d7e8c1a30");
};

TEST_F(EarlyQrCodeTest, SendsWhatThePageSendsForTheMachine) {
  EXPECT_EQ(device_, (QrDevice{.client_device_id = "f17b01fe-7bef-19b0-e801-43ce4e71bb09",
                               .device_name = "Linux PC",
                               .platform = "windows",
                               .device_type = "Linux PC"}));
}

TEST_F(EarlyQrCodeTest, TheSameDeviceTakesTheCodeOnceAndAnyOtherAsksAnew) {
  auto early = started();
  QrDevice other = device_;
  other.client_device_id = "a-random-id";
  EXPECT_FALSE(take(*early, other).has_value());

  const auto code = take(*early, device_);
  ASSERT_TRUE(code.has_value() && code->has_value());
  EXPECT_TRUE((**code)["token"].is_string());
  const auto sent = server().requests("/api/v1/auth/qr/create");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"], device_.body());

  EXPECT_FALSE(take(*early, device_).has_value());
  EXPECT_EQ(creates(), 1u);
}

TEST_F(EarlyQrCodeTest, AnAnswerIsKeptForHalfAMinute) {
  for (const auto& [after, kept] : {std::pair{29, true}, std::pair{30, false}}) {
    SCOPED_TRACE(after);
    const auto answer = take(*started(std::chrono::seconds(after)), device_);
    EXPECT_EQ(answer.has_value(), kept);
  }
}

TEST_F(EarlyQrCodeTest, TheServersRefusalIsTheAnswer) {
  fail_next("/api/v1/auth/qr/create", {{"status", 503}, {"count", 1}});
  auto early = started();
  const auto answer = take(*early, device_);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());
}

}  // namespace
}  // namespace korvallin::testing
