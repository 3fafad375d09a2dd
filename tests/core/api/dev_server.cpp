#include "dev_server.hpp"

#include <stdexcept>

#include "core/api/path.hpp"

namespace korvallin::testing {

DevServer::DevServer(std::unique_ptr<NodeProcess> process, std::string url)
    : process_(std::move(process)), url_(std::move(url)) {}

std::unique_ptr<DevServer> DevServer::start() {
  // Later lines are rare notes; the pipe stays open so the server never meets a closed stdout.
  // The write end of its stdin lives as long as this process: if the test dies, the server ends too.
  auto process = NodeProcess::spawn(std::string(KORVALLIN_SOURCE_DIR) + "/tools/devserver/server.js",
                                    {"--port", "0", "--exit-with-stdin"});
  if (!process) return nullptr;
  auto url = process->read_line().value_or("");
  if (!url.starts_with("http://")) return nullptr;
  return std::unique_ptr<DevServer>(new DevServer(std::move(process), std::move(url)));
}

DevServer::~DevServer() = default;

nlohmann::json DevServer::control(api::HttpMethod method, std::string_view path, const nlohmann::json& body) const {
  api::HttpRequest request;
  request.method = method;
  request.url = url_ + "/__control/" + std::string(path);
  request.platform_header = false;
  if (!body.is_null()) request.json_body = body.dump();
  auto reply = loop_.run(http_.send(request));
  if (!reply) throw std::runtime_error("devserver control failed: " + reply.error().display());
  return reply->body.empty() ? nlohmann::json() : nlohmann::json::parse(reply->body);
}

void DevServer::reset() const {
  post("reset");
  control(api::HttpMethod::del, "requests");
}

nlohmann::json DevServer::seed_users(const nlohmann::json& users) const { return post("seed", {{"users", users}}); }

std::vector<nlohmann::json> DevServer::requests(std::string_view path) const {
  const auto log = control(api::HttpMethod::get, api::api_path("requests?path={}", path));
  return log.at("requests").get<std::vector<nlohmann::json>>();
}

}  // namespace korvallin::testing
