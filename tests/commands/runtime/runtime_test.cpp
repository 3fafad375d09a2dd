// The real host under held and hostile replies: inline commands keep answering, shutdown ends
// what is in flight, and a flush never outlives the session it began in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "sync_outbox_fixture.hpp"

namespace korvallin::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class RuntimeTest : public SyncOutboxTest {
 protected:
  // Dispatches without waiting; the future holds the answer.
  std::future<Answer> start(const std::string& name, const json& payload = json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    shell::Invocation inv(name, payload, [promise](bool ok, std::string text) {
      promise->set_value({ok, json::parse(text, nullptr, false)});
    });
    EXPECT_TRUE(handler_(inv)) << name;
    return answer;
  }

  // Waits until the server has logged `count` requests below `path`.
  static bool wait_requests(const std::string& path, std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (server().requests(path).size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(RuntimeTest, InlineCommandsAnswerWhileTasksWaitOnTheNetwork) {
  login();
  constexpr std::size_t kHeld = 24;  // more than the loop has threads
  server().post("delay", {{"path", "/chats"}, {"ms", 1500}, {"count", kHeld}});
  std::vector<std::future<Answer>> held;
  for (std::size_t i = 0; i < kHeld; ++i) held.push_back(start("list_chats"));
  ASSERT_TRUE(wait_requests("/api/v1/chats", kHeld));

  EXPECT_EQ(ok("api_base"), server().url());
  EXPECT_TRUE(ok("is_authenticated").get<bool>());
  for (auto& answer : held) EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  for (auto& answer : held) EXPECT_TRUE(answer.get().ok);
}

TEST_F(RuntimeTest, ShutdownEndsARequestInFlightAndAnswersIt) {
  login();
  server().post("delay", {{"path", "/chats"}, {"ms", 30000}});
  auto held = start("list_chats");
  ASSERT_TRUE(wait_requests("/api/v1/chats", 1));

  const auto began = std::chrono::steady_clock::now();
  handler_ = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
  ASSERT_EQ(held.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(held.get().ok);
  restart();  // the next start finds the data as it was
  EXPECT_TRUE(is_authenticated());
}

// A flush that spans a sign-out and another sign-in never sends the first account's rows with
// the second account's token.
TEST_F(RuntimeTest, AFlushEndsWithTheSessionItBeganIn) {
  const json bob = {{"username", "bob"}, {"password", "bob-secret"}};
  server().seed_users(json::array({bob}));
  login();
  const auto chat = seed_group();
  enqueue("l1", chat, "2024-01-01");
  enqueue("l2", chat, "2024-01-02");
  server().post("delay", {{"path", "/chats/" + chat + "/messages"}, {"ms", 500}});
  clear_log();
  auto flush = start("flush_outbox");
  ASSERT_TRUE(wait_requests("/api/v1/chats/" + chat + "/messages", 1));

  ok("clear_session");
  login(bob);
  const auto flushed = flush.get();
  EXPECT_EQ(posted_local_ids(), std::vector<std::string>{"l1"});
  EXPECT_TRUE(flushed.ok) << flushed.value.dump();
}

// A kill between a write's create and rename leaves a temporary file that may hold a secret: the
// next start removes it from the data and key folders.
TEST_F(RuntimeTest, AStartRemovesTemporaryFilesLeftByAKill) {
  const fs::path left[] = {data_dir() / "wallet" / ".wallet_device.pepper.tmp-Ab12Cd",
                           dir_.path() / "config" / "com.korvallin.app" / ".data-protection.key.tmp-x9Y8z7"};
  for (const auto& file : left) {
    fs::create_directories(file.parent_path());
    write_bytes(file, "left by a kill");
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  restart();
  for (int i = 0; i < 500 && (fs::exists(left[0]) || fs::exists(left[1])); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_FALSE(fs::exists(left[1]));
}

}  // namespace
}  // namespace korvallin::testing
