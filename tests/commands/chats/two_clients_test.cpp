// Two clients: what ann changes through the commands reaches bob's realtime link as events.
#include <condition_variable>
#include <mutex>

#include "chat_fixture.hpp"
#include "core/realtime/realtime_link.hpp"
#include "host/runtime.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

boost::asio::awaitable<Result<void>> refuse_renewal() { co_return std::unexpected(AppError::unauthenticated()); }

// Bob's realtime link, keeping every event it receives.
class Receiver {
 public:
  Receiver(std::string base_url, std::string token)
      : link_({.executor = runtime_.executor(),
               .auth = {.base_url = [base_url] { return base_url; },
                        .access_token = [token] { return token; },
                        .renew = [](const std::string&) { return refuse_renewal(); }},
               .emit = [this](std::string_view name, const json& payload) { record(name, payload); }}) {
    link_.start();
  }
  ~Receiver() { link_.stop(); }

  bool wait_connected() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return connected_; });
  }

  // The payload of the first event of `type` not taken yet; null when none comes in time.
  json next(const std::string& type) {
    std::unique_lock lock(mu_);
    json found;
    changed_.wait_for(lock, 10s, [&] {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if ((*it)["type"] != type) continue;
        found = (*it)["payload"];
        events_.erase(it);
        return true;
      }
      return false;
    });
    return found;
  }

 private:
  void record(std::string_view name, const json& payload) {
    std::lock_guard lock(mu_);
    if (name == "ws_status") connected_ = payload == "connected";
    if (name == "ws_event") events_.push_back(payload);
    changed_.notify_all();
  }

  host::Runtime runtime_{2};
  std::mutex mu_;
  std::condition_variable changed_;
  bool connected_ = false;      // guarded by mu_
  std::vector<json> events_;    // guarded by mu_
  realtime::RealtimeLink link_;
};

class TwoClientsTest : public ChatCommandsTest {
 protected:
  std::unique_ptr<Receiver> bob_link() {
    auto reply = await(api_->request_public({.method = api::HttpMethod::post, .path = "/auth/login", .body = kBob}));
    EXPECT_TRUE(reply.has_value());
    auto bob = std::make_unique<Receiver>(server().url(), api::tokens_in_reply(*reply).access_token);
    EXPECT_TRUE(bob->wait_connected());
    return bob;
  }
};

TEST_F(TwoClientsTest, TheOtherMemberSeesEachChangeAsItHappens) {
  auto bob = bob_link();
  const auto chat = new_group();
  EXPECT_EQ(bob->next("chat.created")["chat"]["id"], chat);

  const auto sent = ok("send_message", {{"chatId", chat}, {"text", "hello"}});
  EXPECT_EQ(bob->next("message.new"), sent);
  const auto id = sent["id"].get<std::string>();
  ok("edit_message", {{"id", id}, {"text", "edited"}});
  EXPECT_EQ(bob->next("message.edited")["text"], "edited");
  ok("set_message_reaction", {{"messageId", id}, {"emoji", "🔥"}});
  EXPECT_EQ(bob->next("message.reaction")["reactions"], (json::array({{{"count", 1}, {"emoji", "🔥"}, {"mine", false}}})));
  ok("pin_message", {{"chatId", chat}, {"messageId", id}});
  EXPECT_EQ(bob->next("chat.pins.updated")["pins"][0]["message_id"], id);
  ok("delete_message", {{"id", id}});
  EXPECT_EQ(bob->next("message.deleted"), (json{{"chat_id", chat}, {"id", id}}));
  ok("ban_member", {{"chatId", chat}, {"userId", bob_id_}});
  EXPECT_EQ(bob->next("chat.banned"), (json{{"chat_id", chat}, {"type", "group"}}));
}

}  // namespace
}  // namespace korvallin::testing
