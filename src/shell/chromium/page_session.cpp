#include "shell/chromium/page_session.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "shell/chromium/app_window_script.hpp"
#include "shell/chromium/bridge_script.hpp"
#include "shell/external_links.hpp"
#include "shell/saved_files.hpp"

namespace korvallin::shell::chromium {
namespace {

constexpr int kTargetLookups = 2000;
constexpr auto kTargetLookupDelay = std::chrono::milliseconds(5);

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

void log_line(std::string_view text) { std::cerr << "korvallin: " << text << '\n'; }

AppError step_failed(std::string_view step, const CdpReply& reply) {
  return AppError::other(fmt::format("{} failed: {}", step, reply.error.value_or("no answer")));
}

// Parameters are built outside the coroutines: g++ 12 cannot keep brace-initialised
// temporaries alive across co_await.
std::vector<std::pair<std::string, json>> page_steps(const std::string& origin, std::string script,
                                                     std::string window_script, const std::string& binding) {
  return {
      // Every request of the app origin, and every document of any origin (navigations away).
      {"Fetch.enable",
       {{"patterns",
         {{{"urlPattern", origin + "/*"}, {"requestStage", "Request"}},
          {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}}}}},
      {"Runtime.enable", json::object()},
      {"Page.enable", json::object()},
      {"Runtime.addBinding", {{"name", binding}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", std::move(window_script)}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", std::move(script)}}},
  };
}

json attach_params(const std::string& target_id) { return json{{"targetId", target_id}, {"flatten", true}}; }
json discover_params() { return json{{"discover", true}}; }
json navigate_params(std::string url) { return json{{"url", std::move(url)}}; }
// Calls and voice messages need the microphone and camera, copying and the PIN pad's paste the
// clipboard; only the app's own origin gets them, and every other permission stays denied.
// Calls also reach conference servers on the local network or this machine (a self-hosted server,
// the demo's fake server), which Chromium refuses a page from elsewhere unless it is granted.
// One grant replaces the origin's earlier ones, so all go together.
json permission_grant_params(const std::string& origin, bool local_network) {
  json permissions = {"audioCapture", "videoCapture", "clipboardReadWrite", "clipboardSanitizedWrite"};
  if (local_network) {
    for (const char* name : {"localNetworkAccess", "localNetwork", "loopbackNetwork"}) permissions.push_back(name);
  }
  return json{{"origin", origin}, {"permissions", std::move(permissions)}};
}

// Chromium writes each file the page saves under its download id, and tells when it is complete; the
// file then moves to the page's name (Chromium's own naming would replace a file of the same name).
json download_params(const std::filesystem::path& folder) {
  return json{{"behavior", "allowAndName"}, {"downloadPath", folder.string()}, {"eventsEnabled", true}};
}

void open_link(const std::string& url) {
  if (auto opened = open_externally(url); !opened) log_line(opened.error().display());
}

}  // namespace

PageSession::PageSession(std::shared_ptr<CdpClient> cdp, PageConfig config)
    : cdp_(std::move(cdp)),
      config_(std::move(config)),
      app_origin_(config_.context->page_origin()),
      downloads_(downloads_folder()),
      binding_name_("__korvallin_post_" + random_token()),
      deliver_name_("__korvallin_deliver_" + random_token()),
      key_(random_token()),
      deliver_function_(deliver_function(deliver_name_)) {}

asio::awaitable<Result<std::string>> PageSession::find_page_target() {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The app window's page appears shortly after the browser starts listening.
  for (int attempt = 0; attempt < kTargetLookups; ++attempt) {
    const auto reply = co_await cdp_->call("Target.getTargets");
    if (reply.error) co_return std::unexpected(step_failed("listing the browser's pages", reply));
    for (const auto& target : reply.result.value("targetInfos", json::array()))
      if (target.value("type", std::string()) == "page") co_return target.value("targetId", std::string());
    timer.expires_after(kTargetLookupDelay);
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_return std::unexpected(AppError::other("the browser opened no window"));
}

asio::awaitable<Result<void>> PageSession::prepare_page() {
  const std::string& origin = app_origin_;
  const BridgeScriptParams script{origin,
                                  binding_name_,
                                  deliver_name_,
                                  key_,
                                  config_.context->window().title,
                                  config_.context->window().min_width,
                                  config_.context->window().min_height};
  const auto steps = page_steps(origin, bridge_script(script), app_window_script(origin, config_.developer_tools),
                                binding_name_);
  // Sent back to back: the browser answers in order, so when the last reply is in, all are.
  auto failure = std::make_shared<std::optional<AppError>>();
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    cdp_->send(steps[i].first, steps[i].second, session_id_, [failure, method = steps[i].first](CdpReply reply) {
      if (reply.error && !*failure) *failure = step_failed(method, reply);
    });
  }
  const auto last = co_await cdp_->call(steps.back().first, steps.back().second, session_id_);
  if (*failure) co_return std::unexpected(**failure);
  if (last.error) co_return std::unexpected(step_failed(steps.back().first, last));
  co_return Result<void>{};
}

asio::awaitable<Result<void>> PageSession::open() {
  prepare_start_responses();
  auto target = co_await find_page_target();
  if (!target) co_return std::unexpected(target.error());
  const auto attached = co_await cdp_->call("Target.attachToTarget", attach_params(*target));
  if (attached.error) co_return std::unexpected(step_failed("attaching to the window", attached));
  target_id_ = *target;
  session_id_ = attached.result.value("sessionId", std::string());
  // The page target's id is also the id of its top frame.
  request_scope_ = RequestScope{config_.context, app_origin_, config_.media_root, target_id_};
  if (auto prepared = co_await prepare_page(); !prepared) co_return prepared;

  const auto& window = config_.context->window();
  window_ = std::make_unique<WindowControl>(cdp_, target_id_, session_id_, Size{window.width, window.height},
                                            Size{window.min_width, window.min_height});
  // Placed while the page loads: the measuring script is queued before the navigation, so it runs
  // in the start page, which stays until the app's page commits. The page's calls wait for it, so
  // the page never sees the window before its place and size.
  asio::co_spawn(
      cdp_->strand(),
      [self = shared_from_this(), centre = window.center]() -> asio::awaitable<void> {
        co_await self->window_->place(centre);
      },
      [self = shared_from_this()](std::exception_ptr) {
        self->placed_ = true;
        self->open_commands_when_ready();
      });
  // One turn of the strand: the placement (queued first) sends its measurement before the navigation.
  co_await asio::post(cdp_->strand(), asio::use_awaitable);
  // Windows the page opens on its own are watched from here on (links leaving the app).
  cdp_->send("Target.setDiscoverTargets", discover_params());
  // A Chromium that does not know the local-network permissions refuses the whole grant.
  cdp_->send("Browser.grantPermissions", permission_grant_params(app_origin_, true), {},
             [weak = std::weak_ptr<CdpClient>(cdp_), origin = app_origin_](CdpReply reply) {
               if (!reply.error) return;
               log_line(fmt::format("local network not granted: {}", *reply.error));
               auto cdp = weak.lock();
               if (!cdp) return;
               cdp->send("Browser.grantPermissions", permission_grant_params(origin, false), {}, [](CdpReply again) {
                 if (again.error) log_line(fmt::format("microphone, camera and clipboard not granted: {}", *again.error));
               });
             });
  if (downloads_) {
    cdp_->send("Browser.setDownloadBehavior", download_params(*downloads_), {}, [](CdpReply reply) {
      if (reply.error) log_line(fmt::format("downloads not enabled: {}", *reply.error));
    });
  } else {
    log_line("downloads not enabled: no download directory");
  }
  const auto navigated =
      co_await cdp_->call("Page.navigate", navigate_params(fmt::format("{}/{}", app_origin_, window.url)), session_id_);
  if (navigated.error) co_return std::unexpected(step_failed("loading the page", navigated));
  co_return Result<void>{};
}

void PageSession::open_commands() {
  asio::post(cdp_->strand(), [self = shared_from_this()] {
    self->handlers_ready_ = true;
    self->open_commands_when_ready();
  });
}

void PageSession::open_commands_when_ready() {
  if (!placed_ || !handlers_ready_ || std::exchange(commands_open_, true)) return;
  for (auto& held : std::exchange(held_calls_, {})) on_binding_called(held);
}

void PageSession::on_event(const CdpEvent& event) {
  if (event.session_id.empty()) return on_browser_event(event);
  if (event.session_id == session_id_) on_page_event(event);
}

void PageSession::on_page_event(const CdpEvent& event) {
  const auto& params = event.params;
  if (event.method == "Fetch.requestPaused") return on_request_paused(params);
  if (event.method == "Runtime.bindingCalled") return on_binding_called(params);
  if (event.method == "Runtime.executionContextCreated") {
    const json& context = params.value("context", json::object());
    const json& aux = context.value("auxData", json::object());
    const auto id = context.value("id", std::int64_t{0});
    ContextInfo info{context.value("origin", std::string()), aux.value("frameId", std::string()),
                     aux.value("isDefault", false)};
    if (caller_allowed({info.origin, info.frame_id == target_id_, info.is_default}, app_origin_)) page_context_ = id;
    contexts_[id] = std::move(info);
  } else if (event.method == "Runtime.executionContextDestroyed") {
    const auto id = params.value("executionContextId", std::int64_t{0});
    if (page_context_ == id) page_context_.reset();
    contexts_.erase(id);
  } else if (event.method == "Runtime.executionContextsCleared") {
    page_context_.reset();
    contexts_.clear();
    answers_.clear();
  } else if (event.method == "Page.domContentEventFired") {
    on_document_ready();
  } else if (event.method == "Page.frameNavigated") {
    const json& frame = params.value("frame", json::object());
    if (frame.value("id", std::string()) == target_id_) on_top_frame_navigated(frame);
  }
}

void PageSession::on_browser_event(const CdpEvent& event) {
  const auto& params = event.params;
  if (event.method == "Browser.downloadWillBegin" || event.method == "Browser.downloadProgress")
    return on_download_event(event.method, params);
  if (event.method == "Target.targetCreated" || event.method == "Target.targetInfoChanged") {
    const json& info = params.value("targetInfo", json::object());
    const std::string type = info.value("type", std::string());
    const bool window = type == "page" || info.value("url", std::string()).starts_with("devtools://");
    if (!target_id_.empty() && window && info.value("targetId", std::string()) != target_id_) on_stray_window(info);
    return;
  }
  if (event.method == "Target.targetDestroyed") closed_targets_.erase(params.value("targetId", std::string()));
  // The app window is gone: the browser has nothing left to show.
  const bool window_gone =
      (event.method == "Target.targetDestroyed" && params.value("targetId", std::string()) == target_id_) ||
      (event.method == "Target.detachedFromTarget" && params.value("sessionId", std::string()) == session_id_);
  if (window_gone && !target_id_.empty()) cdp_->send("Browser.close");
}

void PageSession::on_download_event(const std::string& method, const json& params) {
  const std::string guid = params.value("guid", std::string());
  if (!downloads_ || guid.empty()) return;
  if (method == "Browser.downloadWillBegin") {
    download_names_[guid] = params.value("suggestedFilename", std::string());
    return;
  }
  const std::string state = params.value("state", std::string());
  if (state == "inProgress") return;
  const auto named = download_names_.find(guid);
  if (named == download_names_.end()) return;
  const std::string name = std::move(named->second);
  download_names_.erase(named);
  if (state != "completed") return;
  const std::filesystem::path written = params.value("filePath", (*downloads_ / guid).string());
  if (auto moved = move_without_replacing(written, *downloads_, name); !moved) log_line(moved.error().display());
}

void PageSession::on_stray_window(const json& info) {
  // The app has one window: anything else (a window the page opened past the bridge, a browser
  // window or tab, DevTools without the developer option) closes at once.
  const std::string url = info.value("url", std::string());
  if (url.starts_with("devtools://") && config_.developer_tools) return;
  if (!closed_targets_.insert(info.value("targetId", std::string())).second) return;
  if (url.starts_with("http") && !url.starts_with(app_origin_) && may_open_externally(url)) open_link(url);
  cdp_->send("Target.closeTarget", {{"targetId", info.value("targetId", std::string())}});
}

void PageSession::on_top_frame_navigated(const json& frame) {
  if (frame.value("url", std::string()).starts_with(app_origin_ + "/")) {
    on_app_page_ = true;
    history_reset_ = false;
    return;
  }
  // Navigations the request interception cannot see (about:, data:, the history) end up here.
  if (!std::exchange(on_app_page_, false)) return;  // the start page, before the app's first page
  cdp_->send("Page.navigate", navigate_params(fmt::format("{}/{}", app_origin_, config_.context->window().url)),
             session_id_);
}

void PageSession::on_document_ready() {
  // Once the app's document is in, the start page behind it goes: back keys and buttons must not reach it.
  if (on_app_page_ && !std::exchange(history_reset_, true))
    cdp_->send("Page.resetNavigationHistory", json::object(), session_id_);
}

// Tests only: one app file arrives damaged, as a broken download would, to show how the page recovers.
bool PageSession::take_damaged_asset(const json& params) {
  if (config_.damaged_asset.empty()) return false;
  const std::string url = params.value("request", json::object()).value("url", std::string());
  if (!url.starts_with(app_origin_ + config_.damaged_asset)) return false;
  config_.damaged_asset.clear();
  return true;
}

// Files read and big answers encoded on the readers' threads, not on the strand every message passes.
void PageSession::fulfil_off_strand(std::string request_id, std::function<HttpResponse()> respond) {
  asio::post(media_readers_, [cdp = cdp_, session = session_id_, request_id = std::move(request_id),
                              respond = std::move(respond)] {
    const auto params = fulfil_params(request_id, respond());
    cdp->send_serialized("Fetch.fulfillRequest", params.dump(-1, ' ', false, json::error_handler_t::replace), session);
  });
}

// Encoded on a reader thread while the browser starts; a request that comes first is answered as usual.
void PageSession::prepare_start_responses() {
  if (!config_.damaged_asset.empty()) return;
  asio::post(media_readers_, [self = shared_from_this()] {
    const RequestScope scope{self->config_.context, self->app_origin_, self->config_.media_root, {}};
    auto prepared = chromium::prepare_start_responses(scope, "/" + self->config_.context->window().url);
    asio::post(self->strand(), [self, prepared = std::move(prepared)]() mutable {
      for (auto& [url, params] : prepared) self->start_responses_.emplace(std::move(url), std::move(params));
    });
  });
}

std::optional<std::string> PageSession::take_start_response(const json& params) {
  const json request = params.value("request", json::object());
  if (request.value("method", std::string()) != "GET") return std::nullopt;
  const auto found = start_responses_.find(request.value("url", std::string()));
  if (found == start_responses_.end()) return std::nullopt;
  std::string prepared = std::move(found->second);
  start_responses_.erase(found);
  return prepared;
}

// A big answer the app's top frame fetches, taken once.
std::optional<std::string> PageSession::take_answer(const json& params) {
  if (params.value("frameId", std::string()) != target_id_) return std::nullopt;
  const std::string url = params.value("request", json::object()).value("url", std::string());
  if (!url.starts_with(app_origin_)) return std::nullopt;
  return answers_.take(std::string_view(url).substr(app_origin_.size()));
}

void PageSession::on_request_paused(const json& params) {
  const std::string request_id = params.value("requestId", std::string());
  if (auto text = take_answer(params)) {
    return fulfil_off_strand(request_id, [text = std::move(*text)]() mutable {
      return HttpResponse{200, {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}},
                          std::move(text)};
    });
  }
  if (auto prepared = take_start_response(params)) {
    return cdp_->send_serialized("Fetch.fulfillRequest", with_request_id(request_id, *prepared), session_id_);
  }
  auto decision = decide_request(request_scope_, params);
  if (auto* fulfil = std::get_if<Fulfil>(&decision); fulfil != nullptr && take_damaged_asset(params))
    fulfil->response.body = "export const = ;";
  std::visit(
      Overloaded{
          [&](const Fulfil& fulfil) {
            cdp_->send("Fetch.fulfillRequest", fulfil_params(request_id, fulfil.response), session_id_);
          },
          [&](const BlockNavigation& block) {
            // "No Content" leaves the app page in place; a failed request would show an error page.
            cdp_->send("Fetch.fulfillRequest", fulfil_params(request_id, HttpResponse{204, {}, {}}), session_id_);
            open_link(block.url);
          },
          [&](const LetThrough&) {
            cdp_->send("Fetch.continueRequest", {{"requestId", request_id}}, session_id_);
          },
          [&](const ReadMedia& read) {
            fulfil_off_strand(request_id, [scope = request_scope_, read] { return read_media(scope, read); });
          },
      },
      decision);
}

void PageSession::on_binding_called(const json& params) {
  if (params.value("name", std::string()) != binding_name_) return;
  if (!commands_open_) return held_calls_.push_back(params);
  const auto context = contexts_.find(params.value("executionContextId", std::int64_t{0}));
  const bool known = context != contexts_.end();
  const CallerFrame caller{known ? context->second.origin : std::string(),
                           known && context->second.frame_id == target_id_, known && context->second.is_default};
  if (!caller_allowed(caller, app_origin_)) {
    log_line(fmt::format("refused a bridge call from \"{}\" (not the app's top frame)", caller.origin));
    return;
  }
  const auto payload = params.value("payload", std::string());
  auto message = parse_bridge_message(payload, key_);
  if (!message) {
    if (message.error().id) return answer(*message.error().id, false, json(message.error().reason).dump());
    return log_line(fmt::format("refused a bridge message: {}", message.error().reason));
  }
  on_bridge_message(std::move(*message));
}

void PageSession::on_bridge_message(BridgeMessage message) {
  std::visit(Overloaded{
                 [this](InvokeMessage& call) {
                   config_.router->route(std::move(call.command), std::move(call.payload),
                                         [weak = weak_from_this(), id = call.id](bool ok, std::string text) {
                                           if (const auto self = weak.lock()) self->answer(id, ok, std::move(text));
                                         });
                 },
                 [](OpenLinkMessage& link) { open_link(link.url); },
                 [this](ResizedMessage&) { enforce_minimum_size(); },
             },
             message);
}

void PageSession::enforce_minimum_size() {
  // A drag sends many resizes: one correction at a time, and one more if any came meanwhile.
  resize_again_ = true;
  if (std::exchange(resize_running_, true)) return;
  asio::co_spawn(
      cdp_->strand(),
      [self = shared_from_this()]() -> asio::awaitable<void> {
        while (std::exchange(self->resize_again_, false)) co_await self->window_->enforce_minimum();
        self->resize_running_ = false;
      },
      asio::detached);
}

void PageSession::deliver(json message) {
  asio::post(cdp_->strand(), [self = shared_from_this(), message = std::move(message)]() mutable {
    self->deliver_now(std::move(message));
  });
}

void PageSession::deliver_now(json message) {
  // Before the page's bridge exists there is nobody to tell.
  if (!page_context_) return;
  // The same function text every time, and the message as a value: nothing to parse or compile per call.
  cdp_->send("Runtime.callFunctionOn",
             {{"functionDeclaration", deliver_function_},
              {"executionContextId", *page_context_},
              {"arguments", json::array({{{"value", std::move(message)}}})}},
             session_id_);
}

void PageSession::answer(std::uint64_t call_id, bool ok, std::string json_text) {
  if (json_text.size() < kFetchedAnswerBytes) {
    return deliver({{"kind", "answer"}, {"id", call_id}, {"ok", ok}, {"value", std::move(json_text)}});
  }
  // Kept and announced in one turn of the strand, so it keeps its place among the deliveries.
  asio::post(cdp_->strand(), [self = shared_from_this(), call_id, ok, text = std::move(json_text)]() mutable {
    if (!self->page_context_) return;
    json urls = json::array();
    for (const auto& path : self->answers_.put(std::move(text))) urls.push_back(self->app_origin_ + path);
    self->deliver_now({{"kind", "answer"}, {"id", call_id}, {"ok", ok}, {"fetch", std::move(urls)}});
  });
}

void PageSession::emit(std::string_view event, const json& payload) {
  deliver({{"kind", "event"}, {"event", event}, {"payload", payload}});
}

void PageSession::show_and_focus() {
  asio::co_spawn(
      cdp_->strand(),
      [self = shared_from_this()]() -> asio::awaitable<void> {
        if (self->window_) co_await self->window_->show_and_focus();
      },
      asio::detached);
}

}  // namespace korvallin::shell::chromium
