#include "core/call_engine/signaling/send_signal.hpp"

namespace korvallin::call_engine {

boost::asio::awaitable<CallResult<void>> send_signal(api::ApiClient& api, std::string target_user_id,
                                                     std::string call_id, std::string type, Json payload) {
  nlohmann::json body = nlohmann::json::object();
  body["target_user_id"] = std::move(target_user_id);
  body["call_id"] = std::move(call_id);
  body["type"] = std::move(type);
  body["payload"] = nlohmann::json(payload);
  const auto request = api::post("/calls/signal", std::move(body));
  auto reply = co_await api.request(request);
  if (!reply) co_return std::unexpected(CallEngineError::signaling(reply.error().display()));
  co_return CallResult<void>{};
}

}  // namespace korvallin::call_engine
