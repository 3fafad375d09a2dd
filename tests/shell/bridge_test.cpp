// The page-to-host path without a browser: framing, message checks and command routing.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge_json.hpp"
#include "shell/bridge_message.hpp"
#include "shell/chromium/pipe_framing.hpp"
#include "shell/router.hpp"

namespace korvallin::shell {
namespace {

using nlohmann::json;
constexpr std::string_view kKey = "0123abcd";

TEST(PipeFraming, SplitsMessagesAcrossAndWithinReads) {
  chromium::FrameSplitter splitter;
  std::vector<std::string> got;
  const auto collect = [&](std::string_view m) { got.emplace_back(m); };
  const std::string stream = chromium::encode_frame(R"({"id":1})") + chromium::encode_frame(R"({"id":2,"x":"a"})") +
                             chromium::encode_frame("{}");
  // Every split point of the byte stream must give the same three messages.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    got.clear();
    splitter.feed(std::string_view(stream).substr(0, cut), collect);
    splitter.feed(std::string_view(stream).substr(cut), collect);
    EXPECT_EQ(got, (std::vector<std::string>{R"({"id":1})", R"({"id":2,"x":"a"})", "{}"}));
    EXPECT_EQ(splitter.buffered(), 0u);
  }
}

std::string invoke_text(std::string_view rest) {
  return std::string(R"({"key":")") + std::string(kKey) + R"(","id":7,"kind":"invoke")" + std::string(rest) + "}";
}

TEST(BridgeMessage, ReadsAnInvocationWithArgumentsOrBytes) {
  const auto call = parse_bridge_message(invoke_text(R"(,"cmd":"app_version","args":{"a":1})"), kKey);
  ASSERT_TRUE(call.has_value());
  const auto& invoke = std::get<InvokeMessage>(*call);
  EXPECT_EQ(invoke.id, 7u);
  EXPECT_EQ(invoke.command, "app_version");
  EXPECT_EQ(std::get<json>(invoke.payload), json({{"a", 1}}));

  const auto no_args = parse_bridge_message(invoke_text(R"(,"cmd":"x","args":null)"), kKey);
  ASSERT_TRUE(no_args.has_value());
  EXPECT_EQ(std::get<json>(std::get<InvokeMessage>(*no_args).payload), json::object());

  const auto bytes = parse_bridge_message(invoke_text(R"(,"cmd":"upload","raw":"AAEC/w==")"), kKey);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::get<Bytes>(std::get<InvokeMessage>(*bytes).payload), (Bytes{0, 1, 2, 255}));
}

TEST(BridgeMessage, RefusesBadMessagesWithAnAnswerOnlyWhenTheKeyIsThere) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::uint64_t> answered_id;
    const char* reason_part;
  };
  const std::string key(kKey);
  const std::vector<Case> cases = {
      {"no key", R"({"id":7,"kind":"invoke","cmd":"a"})", std::nullopt, "key"},
      {"wrong key", R"({"key":"other","id":7,"kind":"invoke","cmd":"a"})", std::nullopt, "key"},
      {"not json, keyed prefix", R"({"key":")" + key + R"(","id":9,"kind":"inv)", 9, "not valid JSON"},
      {"not json, no key", "{\"id\":9,", std::nullopt, "not valid JSON"},
      {"not an object", "[1,2]", std::nullopt, "not an object"},
      {"empty command", invoke_text(R"(,"cmd":"")"), 7, "non-empty string"},
      {"command not text", invoke_text(R"(,"cmd":5)"), 7, "non-empty string"},
      {"command too long", invoke_text(R"(,"cmd":")" + std::string(kMaxCommandNameBytes + 1, 'a') + "\""), 7,
       "too long"},
      {"arguments not an object", invoke_text(R"(,"cmd":"a","args":[1])"), 7, "must be an object"},
      {"bytes not base64", invoke_text(R"(,"cmd":"a","raw":"@@@@")"), 7, "base64"},
      {"invoke without id", R"({"key":")" + key + R"(","kind":"invoke","cmd":"a"})", std::nullopt, "numeric id"},
      {"unknown kind", R"({"key":")" + key + R"(","id":3,"kind":"teleport"})", 3, "unknown"},
      {"kind not text", R"({"key":")" + key + R"(","id":3,"kind":5})", 3, "unknown"},
      {"kind given twice", invoke_text(R"(,"kind":"open","cmd":"a")"), 7, "repeats the member \"kind\""},
      {"a member twice deeper down", invoke_text(R"(,"cmd":"a","args":{"x":[{"y":1,"y":2}]})"), 7, "repeats"},
      {"nested too deeply", invoke_text(R"(,"cmd":"a","args":{"x":)" + std::string(300, '[') + std::string(300, ']') + "}"),
       7, "too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parse_bridge_message(c.text, kKey);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().id, c.answered_id);
    EXPECT_NE(result.error().reason.find(c.reason_part), std::string::npos) << result.error().reason;
  }
}

// Binary data from the page comes as long arrays of byte values, which are read apart from the
// rest of the text: whatever the text, the value must be the one the plain reader gives.
TEST(BridgeJson, ReadsEveryTextAsThePlainReaderDoes) {
  std::string bytes = "[";
  for (int i = 0; i < 300; ++i) bytes += (i ? "," : "") + std::to_string(i % 256);
  bytes += "]";
  std::string near_bytes = bytes;  // one value too large: not binary data after all
  near_bytes.replace(near_bytes.rfind(',') + 1, std::string::npos, "256]");
  const std::vector<std::pair<const char*, std::string>> valid = {
      {"one byte array", bytes},
      {"beside other members", R"({"id":4,"data":)" + bytes + R"(,"after":[1,2],"s":"x"})"},
      {"nested, two of them", "[" + bytes + ",[]," + bytes + ",[[0]]]"},
      {"brackets inside strings", R"({"a":"[1,2,\"[\\",")" + bytes + R"(":[3],"b":)" + bytes + "}"},
      {"a string of digits", "[\"" + bytes + "\"," + bytes + "]"},
      {"a value over 255", near_bytes},
      {"negative, fractions and spaces", "[" + bytes.substr(1, bytes.size() - 2) + ",-1,1.5, 2 ]"},
      {"short arrays", R"([[0,1,255],[],{"k":[7]}])"},
  };
  for (const auto& [name, text] : valid) {
    SCOPED_TRACE(name);
    const auto read = read_bridge_json(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, json::parse(text));
    EXPECT_EQ(read->dump(), json::parse(text).dump());
  }
  const auto data = read_bridge_json(R"({"data":)" + bytes + "}");
  ASSERT_TRUE(data.has_value());
  EXPECT_TRUE(data->at("data").at(299).is_number_unsigned());

  const std::vector<std::pair<const char*, std::string>> invalid = {
      {"leading zero", "[" + bytes.substr(1, bytes.size() - 2) + ",07]"},
      {"trailing comma", bytes.substr(0, bytes.size() - 1) + ",]"},
      {"unterminated", bytes.substr(0, bytes.size() - 1)},
      {"after the value", bytes + "x"},
      {"inside an open string", "[\"" + bytes},
      {"as a member name", "{" + bytes + ":1}"},
      {"a NUL byte after the value", R"({"cmd":"x"})" + std::string(1, '\0') + "garbage"},
      {"a NUL byte in byte data", "[" + bytes + std::string(1, '\0') + "]"},
      {"a NUL byte in a string", "[\"a" + std::string(1, '\0') + "b\"]"},
  };
  for (const auto& [name, text] : invalid) {
    SCOPED_TRACE(name);
    const auto read = read_bridge_json(text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "is not valid JSON");
  }
}

TEST(BridgeMessage, RefusesOversizedMessagesWithoutParsingThem) {
  std::string huge = R"({"key":")" + std::string(kKey) + R"(","id":12,"kind":"invoke","cmd":"a","args":{"s":")";
  huge.append(kMaxBridgeMessageBytes, 'x');
  huge += "\"}}";
  const auto result = parse_bridge_message(huge, kKey);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().id, 12u);
  EXPECT_NE(result.error().reason.find("exceeds the limit"), std::string::npos);
}

TEST(BridgeMessage, AcceptsOnlyTheAppsTopFrameInItsOwnWorld) {
  const std::string app = "https://app.korvallin.internal";
  struct Case {
    const char* name;
    CallerFrame caller;
    bool allowed;
  };
  const Case cases[] = {
      {"app top frame", {app, true, true}, true},
      {"app sub-frame", {app, false, true}, false},
      {"isolated world", {app, true, false}, false},
      {"other origin", {"https://evil.example", true, true}, false},
      {"look-alike origin", {"https://app.korvallin.internal.evil.example", true, true}, false},
      {"opaque origin", {"null", true, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(caller_allowed(c.caller, app), c.allowed);
  }
}

struct Answer {
  bool ok = false;
  std::string text;
  int count = 0;
};

AnswerFn record(Answer& answer) {
  return [&answer](bool ok, std::string text) {
    answer.ok = ok;
    answer.text = std::move(text);
    ++answer.count;
  };
}

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() : router_(allow_listed, "main") {
    router_.set_app_handler([](Invocation& call) {
      if (call.name() != "app_version") return false;
      Invocation taken = std::move(call);
      taken.resolve("\"0.0.79\"");
      return true;
    });
    router_.add_plugin({"deep-link", [this](Invocation& call) {
                          seen_by_plugin_ = call.name();
                          if (call.name() != "get_current") return false;
                          Invocation taken = std::move(call);
                          taken.resolve("null");
                          return true;
                        }});
  }

  static bool allow_listed(std::string_view name, std::string_view label) {
    return label == "main" && (name == "plugin:deep-link|get_current" || name == "plugin:deep-link|setup_push");
  }

  Router router_;
  std::string seen_by_plugin_;
};

TEST_F(RouterTest, AnswersEveryCallExactlyOnce) {
  struct Case {
    const char* name;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"app_version", true, "\"0.0.79\""},
      {"unknown_command", false, R"("Command unknown_command not found")"},
      {"plugin:deep-link|get_current", true, "null"},
      // Allowed by the table, but the group does not handle it.
      {"plugin:deep-link|setup_push", false, R"("Command plugin:deep-link|setup_push not found")"},
      {"plugin:deep-link|unregister_all", false, R"("Command plugin:deep-link|unregister_all not allowed by ACL")"},
      {"plugin:deep-link", false, R"("Command plugin:deep-link not allowed by ACL")"},
      {"plugin:nobody|x", false, R"("Command plugin:nobody|x not allowed by ACL")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer;
    router_.route(c.name, json::object(), record(answer));
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.text, c.text);
  }
}

TEST_F(RouterTest, GroupsSeeTheBareCommandAndNeverARefusedOne) {
  Answer answer;
  router_.route("plugin:deep-link|get_current", json::object(), record(answer));
  EXPECT_EQ(seen_by_plugin_, "get_current");
  seen_by_plugin_.clear();
  router_.route("plugin:deep-link|unregister_all", json::object(), record(answer));
  EXPECT_EQ(seen_by_plugin_, "");
}

TEST(Router, OtherWindowsAreRefusedEveryGroupCommand) {
  Router router([](std::string_view, std::string_view label) { return label == "main"; }, "settings");
  router.add_plugin({"deep-link", [](Invocation&) { return true; }});
  Answer answer;
  router.route("plugin:deep-link|get_current", json::object(), record(answer));
  EXPECT_EQ(answer.text, R"("Command plugin:deep-link|get_current not allowed by ACL")");
}

TEST(Router, AHandlerThatKeepsTheCallAnswersLaterFromAnotherThread) {
  Router router([](std::string_view, std::string_view) { return false; }, "main");
  std::optional<Invocation> kept;
  router.set_app_handler([&kept](Invocation& call) {
    kept.emplace(std::move(call));
    return true;
  });
  Answer answer;
  router.route("slow_task", json::object(), record(answer));
  EXPECT_EQ(answer.count, 0);
  std::thread([&kept] { kept->resolve("42"); }).join();
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.text, "42");
}

}  // namespace
}  // namespace korvallin::shell
