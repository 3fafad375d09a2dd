#include "engine_side.hpp"

#include <future>

#include "commands/call_engine.hpp"
#include "commands/realtime.hpp"

namespace korvallin::call_engine::testing {
namespace {

// A desktop of one small grey monitor, so a screen share has something to send; or of none.
class OneMonitor final : public capture::CaptureBackend {
 public:
  explicit OneMonitor(std::shared_ptr<std::atomic<bool>> present) : present_(std::move(present)) {}
  TextResult<std::vector<capture::MonitorInfo>> monitors() override {
    if (!present_->load()) return std::vector<capture::MonitorInfo>{};
    return std::vector<capture::MonitorInfo>{{.name = "screen", .width = 320, .height = 240}};
  }
  TextResult<std::vector<capture::WindowInfo>> windows() override { return std::vector<capture::WindowInfo>{}; }
  TextResult<capture::Image> capture(const capture::MonitorInfo& m) override {
    return capture::Image{.width = m.width, .height = m.height, .layout = capture::PixelLayout::bgrx,
                          .pixels = std::vector<std::uint8_t>(std::size_t{m.width} * m.height * 4, 128)};
  }
  TextResult<capture::Image> capture(const capture::WindowInfo&) override { return std::unexpected(std::string("unused")); }

 private:
  std::shared_ptr<std::atomic<bool>> present_;
};

}  // namespace

EngineSide::EngineSide(SideOptions options) : options_(std::move(options)) {
  api_ = api::new_api_client(loop_.executor(), options_.server_url, options_.tokens);
  engine_ = CallEngine::create({
      .executor = loop_.executor(),
      .api = api_,
      .media = options_.media ? options_.media : peers_,
      .audio = options_.audio,
      .emit = [this](std::string_view name, const Json& payload) { record(name, payload); },
      .trickle_retry = options_.trickle_retry,
      .clock = options_.clock,
      .open_capture = [present = monitor_] { return TextResult<std::unique_ptr<capture::CaptureBackend>>(std::make_unique<OneMonitor>(present)); },
  });
  dispatcher_ = std::make_unique<dispatch::Dispatcher>(loop_.executor());
  commands::register_call_engine(*dispatcher_, engine_);
  link_ = std::make_unique<realtime::RealtimeLink>(realtime::RealtimeOptions{
      .executor = loop_.executor(),
      .auth = commands::realtime_auth(api_),
      .emit = [this](std::string_view name, const nlohmann::json& payload) { on_link_event(name, payload); },
  });
}

EngineSide::~EngineSide() {
  link_->stop();
  api_->shutdown(std::chrono::milliseconds(200));
}

bool EngineSide::sign_in(const nlohmann::json& credentials) {
  const api::ApiRequest login{.method = api::HttpMethod::post, .path = "/auth/login", .body = credentials};
  auto reply = loop_.run(api_->request_public(login));
  if (!reply || !api_->set_tokens(api::tokens_in_reply(*reply))) return false;
  user_id_ = api_->user_id_from_token().value_or("");
  link_->start();
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return connected_; });
}

void EngineSide::invoke(const std::string& name, const nlohmann::json& args, std::function<void(Reply)> done) {
  shell::Invocation inv(name, args, [done = std::move(done)](bool ok, std::string text) {
    if (done) done({ok, nlohmann::json::parse(text, nullptr, false)});
  });
  dispatcher_->dispatch(inv);
}

Reply EngineSide::call(const std::string& name, const nlohmann::json& args) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answer = promise->get_future();
  invoke(name, args, [promise](Reply reply) { promise->set_value(std::move(reply)); });
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "no answer"};
  return answer.get();
}

void EngineSide::record(std::string_view name, const Json& payload) {
  {
    std::lock_guard lock(mu_);
    events_.emplace_back(std::string(name), payload);
    ++changes_;
  }
  changed_.notify_all();
}

void EngineSide::on_link_event(std::string_view name, const nlohmann::json& payload) {
  if (name == "ws_status") {
    {
      std::lock_guard lock(mu_);
      connected_ = payload == "connected";
      ++changes_;
    }
    changed_.notify_all();
    return;
  }
  const std::string type = payload.value("type", "");
  if (name != "ws_event" || !type.starts_with("call.")) return;
  const auto& body = payload.contains("payload") ? payload.at("payload") : nlohmann::json(nullptr);
  nlohmann::json args{{"eventType", type}, {"payload", body}};
  if (body.is_object() && body.value("from_user_id", nlohmann::json()).is_string() && options_.username_of) {
    args["peerUsername"] = options_.username_of(body.at("from_user_id").get<std::string>());
  }
  invoke("call_engine_handle_signal", args, [this, type](Reply reply) {
    {
      std::lock_guard lock(mu_);
      handled_.emplace_back(type, std::move(reply));
      ++changes_;
    }
    changed_.notify_all();
  });
}

std::vector<std::pair<std::string, Json>> EngineSide::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<Json> EngineSide::traces() const {
  std::vector<Json> out;
  for (auto& [name, payload] : events()) {
    if (name == "call_engine_log") out.push_back(payload);
  }
  return out;
}

std::vector<std::pair<std::string, Reply>> EngineSide::handled() const {
  std::lock_guard lock(mu_);
  return handled_;
}

bool EngineSide::wait(const std::function<bool(const EngineSide&)>& done, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mu_);
  while (true) {
    // A change that lands between the check and the wait is not missed: the count moved.
    const std::uint64_t seen = changes_;
    lock.unlock();
    if (done(*this)) return true;
    lock.lock();
    if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) {
      lock.unlock();
      return done(*this);
    }
  }
}

std::string EngineSide::session_state() {
  auto reply = call("call_engine_get_session");
  return reply.value.is_object() ? reply.value.value("state", "none") : "none";
}

}  // namespace korvallin::call_engine::testing
