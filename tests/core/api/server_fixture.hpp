// One fake server per test suite, a fresh data directory per test, and an ApiClient on both.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/api/client.hpp"
#include "core/secure/secure_fixture.hpp"
#include "core/secure/token_store.hpp"
#include "dev_server.hpp"
#include "test_loop.hpp"
#include "user_folders.hpp"

namespace korvallin::testing {

inline const nlohmann::json kAnn = {{"username", "ann"}, {"password", "ann-secret"}};

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = DevServer::start(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_) << "cannot start tools/devserver (is node installed and npm ci done?)";
    server_->reset();
    server_->seed_users(nlohmann::json::array({kAnn}));
  }

  fs::path data_dir() const { return dir_.path() / "data"; }

  // With the default key file, which lies in the test's own config directory.
  std::shared_ptr<TokenStore> open_store() const {
    auto store = open_token_store(data_dir());
    EXPECT_TRUE(store.has_value());
    return store.value_or(nullptr);
  }

  // A client on the data directory, as a fresh start of the host would build it.
  std::shared_ptr<api::ApiClient> make_client(const api::HttpSettings& http = {}) const {
    return api::new_api_client(loop_.executor(), server_->url(), open_store(), http);
  }

  // Signs `user` in by password through the public API and stores the pair.
  void sign_in(api::ApiClient& client, const nlohmann::json& user = kAnn) {
    auto reply = await(client.request_public({.method = api::HttpMethod::post, .path = "/auth/login", .body = user}));
    ASSERT_TRUE(reply.has_value()) << reply.error().display();
    ASSERT_TRUE(client.set_tokens(api::tokens_in_reply(*reply)).has_value());
  }

  static DevServer& server() { return *server_; }

  // Waits for one coroutine of a client made here.
  template <class T>
  T await(boost::asio::awaitable<T> work) {
    return loop_.run(std::move(work));
  }

  // Makes the next matching request fail as `spec` says (status, body, mode, count).
  static void fail_next(const char* path, nlohmann::json spec) {
    spec["path"] = path;
    server().post("fail", spec);
  }

  // Declared before what runs on it, so it is stopped last.
  mutable TestLoop loop_;
  TempDir dir_;
  NoKeyringEnv no_keyring_{dir_.path()};
  ScratchUserFolders user_folders_{dir_.path()};
  static inline std::unique_ptr<DevServer> server_;
};

}  // namespace korvallin::testing
