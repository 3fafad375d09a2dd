// Engines against the fake server: ann, ben and cat seeded, an engine side per user on demand,
// and readers of what the engines traced and sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_side.hpp"
#include "server_fixture.hpp"

namespace korvallin::call_engine::testing {

using korvallin::testing::kAnn;
using nlohmann::json;

inline const json kBen = {{"username", "ben"}, {"password", "ben-secret"}};
inline const json kCat = {{"username", "cat"}, {"password", "cat-secret"}};

class CallEngineTest : public korvallin::testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    server().reset();
    ids_ = server().seed_users(json::array({kAnn, kBen, kCat})).at("users");
  }

  // A signed-in side for `user`; `clock` replaces the engine's clock, `media` the scripted peers.
  std::unique_ptr<EngineSide> side(const json& user, std::function<std::int64_t()> clock = unix_ms_now,
                                   std::shared_ptr<MediaPeerFactory> media = nullptr,
                                   std::shared_ptr<AudioFacility> audio = nullptr) {
    const std::string name = user.at("username");
    auto tokens = open_token_store(dir_.path() / name);
    EXPECT_TRUE(tokens.has_value());
    auto out = std::make_unique<EngineSide>(SideOptions{
        .server_url = server().url(),
        .tokens = tokens.value_or(nullptr),
        .username_of = [this](const std::string& id) { return name_of(id); },
        .clock = std::move(clock),
        .media = std::move(media),
        .audio = std::move(audio),
    });
    EXPECT_TRUE(out->sign_in(user)) << name;
    return out;
  }

  // True once the side's last "call_session" shows `state` ("none": null, or no session yet).
  static bool in_state(EngineSide& s, const std::string& state) {
    return s.wait([&state](const EngineSide& e) {
      const auto events = e.events();
      for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->first == "call_session") return state == "none" ? it->second.is_null() : it->second.is_object() && it->second.at("state") == state;
      }
      return state == "none";
    });
  }

  std::string name_of(const std::string& id) const {
    for (const auto& [name, user_id] : ids_.items()) {
      if (user_id == id) return name;
    }
    return "unknown";
  }

  // The bodies of every POST "/calls/signal" the server received, in order.
  static std::vector<json> signals_sent() {
    std::vector<json> out;
    for (const auto& r : server().requests("/api/v1/calls/signal")) out.push_back(r.at("body"));
    return out;
  }
  static std::vector<json> signals_of_type(const std::string& type) {
    std::vector<json> out;
    for (auto& body : signals_sent()) {
      if (body.value("type", "") == type) out.push_back(body);
    }
    return out;
  }

  // "stage / message" of each trace entry, in order.
  static std::vector<std::string> steps(const EngineSide& s) {
    std::vector<std::string> out;
    for (const auto& t : s.traces()) out.push_back(t.at("stage").get<std::string>() + " / " + t.at("message").get<std::string>());
    return out;
  }
  static bool traced(const EngineSide& s, const std::string& step) {
    const auto all = steps(s);
    return std::find(all.begin(), all.end(), step) != all.end();
  }

  // The text of a failed reply: "other: …", "serialization: …".
  static std::string failure(const Reply& reply) {
    if (reply.ok || !reply.value.is_object()) return "not a failure: " + reply.value.dump();
    return reply.value.value("kind", "") + ": " + reply.value.value("message", "");
  }

  json ids_;  // user name -> id
};

}  // namespace korvallin::call_engine::testing
