#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "dispatch/dispatcher.hpp"
#include "host/runtime.hpp"

namespace korvallin::dispatch {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

struct Answer {
  bool ok = false;
  std::string text;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    d_.task("echo_str", params(arg::str("v")), [](std::string v) -> Result<Json> { return Json(v); });
    d_.task("echo_opt_str", params(arg::opt_str("v")), echo_optional<std::string>);
    d_.task("echo_bool", params(arg::boolean("v")), [](bool v) -> Result<Json> { return Json(v); });
    d_.task("echo_u32", params(arg::u32("v")), [](std::uint32_t v) -> Result<Json> { return Json(v); });
    d_.task("echo_opt_i32", params(arg::opt_i32("v")), echo_optional<std::int32_t>);
    d_.task("echo_i64", params(arg::i64("v")), [](std::int64_t v) -> Result<Json> { return Json(v); });
    d_.task("echo_opt_u64", params(arg::opt_u64("v")), echo_optional<std::uint64_t>);
    d_.task("echo_list", params(arg::str_list("v")), [](std::vector<std::string> v) -> Result<Json> { return Json(v); });
    d_.task("echo_bytes", params(arg::bytes("v")), [](Bytes v) -> Result<Json> { return Json(v); });
    d_.task("echo_value", params(arg::value("v")), [](json v) -> Result<Json> { return Json(v); });
    d_.task("echo_opt_value", params(arg::opt_value("v")), echo_optional<json>);
    d_.task("send_message", params(arg::str("chatId"), arg::str("text"), arg::opt_str("replyToId")),
            [](std::string chat, std::string text, std::optional<std::string> reply) -> Result<Json> {
              return Json::array({chat, text, reply ? Json(*reply) : Json()});
            });
    d_.inline_command("client_platform", params(), []() -> Result<Json> { return Json("desktop"); });
    d_.task("fails_unauthenticated", params(), []() -> Result<Json> {
      return std::unexpected(AppError::unauthenticated());
    });
    d_.inline_command("fails_text", params(), []() -> TextResult<Json> {
      return std::unexpected(std::string("invalid capture source id"));
    });
    d_.task("bad_utf8", params(), []() -> Result<Json> { return Json(std::string("\xff")); });
  }

  template <class T>
  static Result<Json> echo_optional(std::optional<T> v) {
    return v ? Json(*v) : Json("absent");
  }

  // Dispatches and waits for the one answer; nullopt when the name is not a command.
  std::optional<Answer> call(const std::string& name, shell::Payload payload) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answers = std::make_shared<std::atomic<int>>(0);
    shell::Invocation inv(name, std::move(payload), [promise, answers](bool ok, std::string text) {
      if (answers->fetch_add(1) == 0) promise->set_value({ok, std::move(text)});
    });
    auto future = promise->get_future();
    if (!d_.dispatch(inv)) {
      EXPECT_FALSE(inv.answered());
      inv.resolve("null");  // silence the drop answer of the test's own invocation
      return std::nullopt;
    }
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
    auto out = future.get();
    EXPECT_EQ(answers->load(), 1);
    return out;
  }

  std::optional<Answer> call(const std::string& name, const char* payload) { return call(name, json::parse(payload)); }

  host::Runtime runtime_{4};
  Dispatcher d_{runtime_.executors()};
};

TEST_F(DispatcherTest, NamesMatchExactly) {
  EXPECT_TRUE(call("client_platform", "{}").has_value());
  for (const char* name : {"Client_platform", "CLIENT_PLATFORM", "client_platform ", " client_platform", "client", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call(name, "{}").has_value());
  }
}

struct ArgCase {
  const char* command;
  const char* payload;
  bool ok;
  const char* answer;
};

TEST_F(DispatcherTest, ReadsEveryArgumentKind) {
  const ArgCase cases[] = {
      {"echo_str", R"({"v":""})", true, R"("")"},
      {"echo_str", R"({})", false, R"("invalid args `v` for command `echo_str`: command echo_str missing required key v")"},
      {"echo_str", R"({"v":null})", false, R"("invalid args `v` for command `echo_str`: invalid type: null, expected a string")"},
      {"echo_str", R"({"v":5})", false, R"("invalid args `v` for command `echo_str`: invalid type: integer `5`, expected a string")"},
      {"echo_opt_str", R"({})", true, R"("absent")"},
      {"echo_opt_str", R"({"v":null})", true, R"("absent")"},
      {"echo_opt_str", R"({"v":"x"})", true, R"("x")"},
      {"echo_bool", R"({"v":true})", true, "true"},
      {"echo_bool", R"({"v":1})", false, R"("invalid args `v` for command `echo_bool`: invalid type: integer `1`, expected a boolean")"},
      {"echo_u32", R"({"v":4294967295})", true, "4294967295"},
      {"echo_u32", R"({"v":-1})", false, R"("invalid args `v` for command `echo_u32`: invalid value: integer `-1`, expected u32")"},
      {"echo_u32", R"({"v":4294967296})", false, R"("invalid args `v` for command `echo_u32`: invalid value: integer `4294967296`, expected u32")"},
      {"echo_u32", R"({"v":20.0})", false, R"("invalid args `v` for command `echo_u32`: invalid type: floating point `20`, expected u32")"},
      {"echo_u32", R"({"v":"20"})", false, R"("invalid args `v` for command `echo_u32`: invalid type: string \"20\", expected u32")"},
      {"echo_opt_i32", R"({"v":-2147483648})", true, "-2147483648"},
      {"echo_opt_i32", R"({"v":2147483648})", false, R"("invalid args `v` for command `echo_opt_i32`: invalid value: integer `2147483648`, expected i32")"},
      {"echo_i64", R"({"v":-9223372036854775808})", true, "-9223372036854775808"},
      {"echo_i64", R"({"v":9223372036854775808})", false, R"("invalid args `v` for command `echo_i64`: invalid value: integer `9223372036854775808`, expected i64")"},
      {"echo_i64", R"({"v":1e3})", false, R"("invalid args `v` for command `echo_i64`: invalid type: floating point `1000`, expected i64")"},
      {"echo_opt_u64", R"({"v":18446744073709551615})", true, "18446744073709551615"},
      {"echo_list", R"({"v":["a","b"]})", true, R"(["a","b"])"},
      {"echo_list", R"({"v":["a",1]})", false, R"("invalid args `v` for command `echo_list`: invalid type: integer `1`, expected a string")"},
      {"echo_bytes", R"({"v":[0,255]})", true, "[0,255]"},
      {"echo_bytes", R"({"v":[256]})", false, R"("invalid args `v` for command `echo_bytes`: invalid value: integer `256`, expected u8")"},
      {"echo_value", R"({"v":null})", true, "null"},
      {"echo_value", R"({"v":{"b":1,"a":2}})", true, R"({"a":2,"b":1})"},
      {"echo_value", R"({})", false, R"("invalid args `v` for command `echo_value`: command echo_value missing required key v")"},
      {"echo_opt_value", R"({"v":null})", true, R"("absent")"},
      // snake_case spellings are not read; only the first bad argument is reported.
      {"send_message", R"({"chatId":"c","chat_id":"x","text":"t","reply_to_id":"r"})", true, R"(["c","t",null])"},
      {"send_message", R"({"chatId":1,"text":2})", false, R"("invalid args `chatId` for command `send_message`: invalid type: integer `1`, expected a string")"},
      {"send_message", R"([])", false, R"("invalid args `chatId` for command `send_message`: command send_message missing required key chatId")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.payload);
    auto got = call(c.command, c.payload);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->ok, c.ok);
    EXPECT_EQ(got->text, c.answer);
  }
}

TEST_F(DispatcherTest, BytesPayloadIsRefusedOnlyWhereAnArgumentIsRead) {
  auto refused = call("echo_opt_str", shell::Payload(Bytes{1, 2}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text,
            R"("invalid args `v` for command `echo_opt_str`: command echo_opt_str expected a value for key v but the IPC call used a bytes payload")");
  auto runs = call("client_platform", shell::Payload(Bytes{1, 2}));
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->text, R"("desktop")");
}

TEST_F(DispatcherTest, FailuresAreAnsweredAsTheirRecords) {
  auto unauth = call("fails_unauthenticated", "{}");
  EXPECT_FALSE(unauth->ok);
  EXPECT_EQ(unauth->text, R"({"kind":"unauthenticated","message":"not authenticated","status":401,"code":"unauthorized"})");
  auto text = call("fails_text", "{}");
  EXPECT_FALSE(text->ok);
  EXPECT_EQ(text->text, R"("invalid capture source id")");
  auto unwritable = call("bad_utf8", "{}");
  EXPECT_TRUE(unwritable->ok);
  EXPECT_NE(unwritable->text.find("invalid UTF-8"), std::string::npos);
}

TEST_F(DispatcherTest, AThrowingBodyIsAnsweredAsOtherOnce) {
  Dispatcher d(runtime_.executors());
  d.inline_command("throws_inline", params(), []() -> Result<Json> { throw std::runtime_error("boom"); });
  d.task("throws_blocking", params(), []() -> Result<Json> { throw std::runtime_error("boom"); });
  d.task("throws_awaiting", params(), []() -> boost::asio::awaitable<Result<Json>> {
    co_await boost::asio::post(boost::asio::use_awaitable);
    throw std::runtime_error("boom");
  });
  d.task("awaits", params(arg::str("v")), [](std::string v) -> boost::asio::awaitable<Result<Json>> {
    co_await boost::asio::post(boost::asio::use_awaitable);
    co_return Json(v);
  });
  for (const char* name : {"throws_inline", "throws_blocking", "throws_awaiting"}) {
    SCOPED_TRACE(name);
    std::promise<Answer> answered;
    std::atomic<int> answers{0};
    shell::Invocation inv(name, json::object(), [&](bool ok, std::string text) {
      if (answers.fetch_add(1) == 0) answered.set_value({ok, std::move(text)});
    });
    ASSERT_TRUE(d.dispatch(inv));
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    const auto got = answer.get();
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(json::parse(got.text)["kind"], "other");
    EXPECT_NE(got.text.find("boom"), std::string::npos);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(answers.load(), 1);
  }
  std::promise<Answer> answered;
  shell::Invocation inv("awaits", json{{"v", "x"}}, [&](bool ok, std::string text) { answered.set_value({ok, text}); });
  ASSERT_TRUE(d.dispatch(inv));
  const auto got = answered.get_future().get();
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.text, R"("x")");
}

TEST_F(DispatcherTest, TasksRunConcurrently) {
  std::latch both_started(2);
  Dispatcher d(runtime_.executors());
  d.task("wait_for_peer", params(), [&both_started]() -> Result<Json> {
    both_started.arrive_and_wait();  // deadlocks unless the two calls overlap
    return Json(nullptr);
  });
  std::promise<void> p1, p2;
  shell::Invocation a("wait_for_peer", json::object(), [&](bool, std::string) { p1.set_value(); });
  shell::Invocation b("wait_for_peer", json::object(), [&](bool, std::string) { p2.set_value(); });
  ASSERT_TRUE(d.dispatch(a));
  ASSERT_TRUE(d.dispatch(b));
  EXPECT_EQ(p1.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(p2.get_future().wait_for(5s), std::future_status::ready);
}

TEST_F(DispatcherTest, InlineCommandsRunOneAtATime) {
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  Dispatcher d(runtime_.executors());
  d.inline_command("local_read", params(), [&]() -> Result<Json> {
    if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::yield();  // widen the window in which an overlap would show
    running.fetch_sub(1);
    return Json(nullptr);
  });
  constexpr int kCalls = 200;
  std::latch done(kCalls);
  std::vector<shell::Invocation> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back("local_read", json::object(), [&done](bool, std::string) { done.count_down(); });
    ASSERT_TRUE(d.dispatch(calls.back()));
  }
  done.wait();
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(InvocationTest, DroppedInvocationIsRejectedOnce) {
  int answers = 0;
  std::string last;
  {
    shell::Invocation inv("x", json::object(), [&](bool ok, std::string text) {
      ++answers;
      EXPECT_FALSE(ok);
      last = std::move(text);
    });
  }
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last, R"("command was dropped without an answer")");
}

}  // namespace
}  // namespace korvallin::dispatch
