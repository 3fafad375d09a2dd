#include "shell/chromium/window_control.hpp"

#include <algorithm>

namespace korvallin::shell::chromium {

Rect centred_bounds(const Rect& work_area, Size inner, Size frame) {
  const int width = inner.width + frame.width;
  const int height = inner.height + frame.height;
  // A window larger than the work area starts at its corner rather than off screen.
  return Rect{work_area.left + std::max(0, (work_area.width - width) / 2),
              work_area.top + std::max(0, (work_area.height - height) / 2), width, height};
}

Size clamp_to_minimum(Size outer, Size min_inner, Size frame) {
  return Size{std::max(outer.width, min_inner.width + frame.width),
              std::max(outer.height, min_inner.height + frame.height)};
}

// Parameters are built outside the coroutines: g++ 12 cannot keep brace-initialised
// temporaries alive across co_await.
namespace {

json target_params(const std::string& target_id) { return json{{"targetId", target_id}}; }

json bounds_params(const json& window_id, json bounds) {
  return json{{"windowId", window_id}, {"bounds", std::move(bounds)}};
}

json size_bounds(int width, int height) { return json{{"width", width}, {"height", height}}; }

json metrics_params() {
  // The page reports the work area of its screen and the frame around it.
  return json{{"expression",
               "[screen.availLeft, screen.availTop, screen.availWidth, screen.availHeight,"
               " outerWidth - innerWidth, outerHeight - innerHeight]"},
              {"returnByValue", true}};
}

json page_size_params() {
  return json{{"expression", "[outerWidth, outerHeight, innerWidth, innerHeight]"}, {"returnByValue", true}};
}

json normal_state() { return json{{"windowState", "normal"}}; }

}  // namespace

asio::awaitable<std::optional<json>> WindowControl::window() {
  auto reply = co_await cdp_->call("Browser.getWindowForTarget", target_params(target_id_));
  if (reply.error) co_return std::nullopt;
  co_return reply.result;
}

asio::awaitable<void> WindowControl::place(bool centre) {
  auto metrics = co_await cdp_->call("Runtime.evaluate", metrics_params(), session_id_);
  const auto value = metrics.result.value(json::json_pointer("/result/value"), json::array());
  const auto current = co_await window();
  if (metrics.error || !current || value.size() != 6 || !std::ranges::all_of(value, &json::is_number)) co_return;
  const Size frame{std::max(0, value[4].get<int>()), std::max(0, value[5].get<int>())};
  const Rect area{value[0].get<int>(), value[1].get<int>(), value[2].get<int>(), value[3].get<int>()};
  const Rect bounds = centred_bounds(area, inner_, frame);
  json wanted = size_bounds(bounds.width, bounds.height);
  if (centre) {
    wanted["left"] = bounds.left;
    wanted["top"] = bounds.top;
  }
  co_await cdp_->call("Browser.setWindowBounds", bounds_params((*current)["windowId"], std::move(wanted)));
}

asio::awaitable<void> WindowControl::enforce_minimum() {
  // The sizes come from the page that reported the shrink: the browser's window bounds can still hold the size
  // from before it, and a correction measured from them is skipped.
  auto measured = co_await cdp_->call("Runtime.evaluate", page_size_params(), session_id_);
  const auto value = measured.result.value(json::json_pointer("/result/value"), json::array());
  const auto current = co_await window();
  if (measured.error || !current || value.size() != 4 || !std::ranges::all_of(value, &json::is_number)) co_return;
  if ((*current)["bounds"].value("windowState", std::string("normal")) != "normal") co_return;
  const Size outer{value[0].get<int>(), value[1].get<int>()};
  const Size frame{std::max(0, outer.width - value[2].get<int>()), std::max(0, outer.height - value[3].get<int>())};
  const Size wanted = clamp_to_minimum(outer, min_inner_, frame);
  if (wanted.width == outer.width && wanted.height == outer.height) co_return;
  co_await cdp_->call("Browser.setWindowBounds",
                      bounds_params((*current)["windowId"], size_bounds(wanted.width, wanted.height)));
}

asio::awaitable<void> WindowControl::show_and_focus() {
  const auto current = co_await window();
  if (current && (*current)["bounds"].value("windowState", std::string()) == "minimized")
    co_await cdp_->call("Browser.setWindowBounds", bounds_params((*current)["windowId"], normal_state()));
  co_await cdp_->call("Page.bringToFront", json::object(), session_id_);
  co_await cdp_->call("Target.activateTarget", target_params(target_id_));
}

}  // namespace korvallin::shell::chromium
