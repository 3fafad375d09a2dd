// The fake server (tools/devserver) on a free loopback port for one test suite, with its
// test controls. Thread rules: control calls may come from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/api/http_transport.hpp"
#include "node_process.hpp"
#include "test_loop.hpp"

namespace korvallin::testing {

class DevServer {
 public:
  // Spawns `node tools/devserver/server.js --port 0` and reads its base URL; nullptr on failure.
  static std::unique_ptr<DevServer> start();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;
  ~DevServer();

  const std::string& url() const { return url_; }

  // POST with a JSON body (or GET/DELETE without) to /__control/<path>; the reply's JSON value.
  nlohmann::json control(api::HttpMethod method, std::string_view path, const nlohmann::json& body = nullptr) const;
  nlohmann::json post(std::string_view path, const nlohmann::json& body = nlohmann::json::object()) const {
    return control(api::HttpMethod::post, path, body);
  }
  // Forgets every account, token, fault and logged request.
  void reset() const;
  // Adds accounts {"username", "password", optional "totp_secret", "guest"}; answers
  // {"users": {name: id}}.
  nlohmann::json seed_users(const nlohmann::json& users) const;
  // Logged API requests whose raw path is `path` (or below it).
  std::vector<nlohmann::json> requests(std::string_view path) const;

 private:
  DevServer(std::unique_ptr<NodeProcess> process, std::string url);

  std::unique_ptr<NodeProcess> process_;
  std::string url_;
  mutable TestLoop loop_{1};
  api::HttpTransport http_{loop_.executor(), api::HttpSettings{}};
};

}  // namespace korvallin::testing
