#include "shell/global_shortcut.hpp"

#include <fmt/format.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "shell/accelerator.hpp"
#include "shell/x11_display.hpp"

namespace korvallin::shell {
namespace asio = boost::asio;
using nlohmann::json;

namespace {

// Lock and NumLock (Mod2) must not stop a shortcut, so each grab is made for all four of their states.
constexpr std::uint16_t kLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::uint16_t kRelevant = kModShift | kModControl | kModAlt | kModSuper;

struct KeySymbolsFree {
  void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
};

struct Grab {
  xcb_keycode_t keycode = 0;
  std::uint16_t modifiers = 0;
  auto operator<=>(const Grab&) const = default;
};

class X11Shortcuts : public std::enable_shared_from_this<X11Shortcuts> {
 public:
  X11Shortcuts(asio::any_io_executor executor, std::shared_ptr<AppHandle> app)
      : executor_(std::move(executor)), app_(std::move(app)) {}
  X11Shortcuts(const X11Shortcuts&) = delete;
  X11Shortcuts& operator=(const X11Shortcuts&) = delete;

  void handle(Invocation call);

 private:
  Result<void> connect();
  Result<json> reg(const std::vector<std::string>& shortcuts);
  json unreg(const std::vector<std::string>& shortcuts);
  json unregister_all();
  Result<Grab> grab_for(const std::string& text);
  void ungrab(const Grab& grab);
  void drain_events();
  xcb_connection_t* connection() const { return display_->get(); }
  std::map<Grab, std::string>::const_iterator find_grab(const xcb_key_press_event_t& key, bool release) const;

  asio::any_io_executor executor_;
  std::shared_ptr<AppHandle> app_;
  std::shared_ptr<X11Display> display_;
  std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols_;
  std::map<std::string, Grab> by_text_;
  std::map<Grab, std::string> by_grab_;
  std::set<Grab> held_;
};

std::vector<std::string> shortcut_list(const json& args) {
  std::vector<std::string> list;
  for (const char* key : {"shortcuts", "shortcut"}) {
    const auto it = args.find(key);
    if (it == args.end()) continue;
    if (it->is_string()) list.push_back(it->get<std::string>());
    if (it->is_array())
      for (const auto& item : *it)
        if (item.is_string()) list.push_back(item.get<std::string>());
  }
  return list;
}

std::string error_text(const std::string& text) { return json(text).dump(); }

}  // namespace

Result<void> X11Shortcuts::connect() {
  if (display_) return {};
  auto display = X11Display::connect(executor_, "global shortcuts");
  if (!display) return std::unexpected(display.error());
  display_ = std::move(*display);
  symbols_.reset(xcb_key_symbols_alloc(connection()));
  display_->watch([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->drain_events();
  });
  return {};
}

Result<Grab> X11Shortcuts::grab_for(const std::string& text) {
  const auto accelerator = parse_accelerator(text);
  if (!accelerator) return std::unexpected(AppError::other(accelerator.error()));
  std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
      xcb_key_symbols_get_keycode(symbols_.get(), accelerator->keysym), &std::free);
  if (!codes || codes.get()[0] == XCB_NO_SYMBOL)
    return std::unexpected(AppError::other(fmt::format("the keyboard has no key for shortcut \"{}\"", text)));
  return Grab{codes.get()[0], accelerator->modifiers};
}

Result<json> X11Shortcuts::reg(const std::vector<std::string>& shortcuts) {
  if (shortcuts.empty()) return std::unexpected(AppError::other("no shortcut given"));
  if (auto connected = connect(); !connected) return std::unexpected(connected.error());
  for (const auto& text : shortcuts) {
    if (by_text_.contains(text))
      return std::unexpected(AppError::other(fmt::format("shortcut \"{}\" is already registered", text)));
    auto grab = grab_for(text);
    if (!grab) return std::unexpected(grab.error());
    for (const std::uint16_t extra :
         {std::uint16_t{0}, kLock, kNumLock, static_cast<std::uint16_t>(kLock | kNumLock)}) {
      const auto cookie = xcb_grab_key_checked(connection(), 1, display_->root(), grab->modifiers | extra, grab->keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
      if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection(), cookie),
                                                                           &std::free);
          error) {
        ungrab(*grab);
        return std::unexpected(AppError::other(fmt::format("shortcut \"{}\" is taken by another program", text)));
      }
    }
    by_text_.emplace(text, *grab);
    by_grab_.emplace(*grab, text);
  }
  return json(nullptr);
}

void X11Shortcuts::ungrab(const Grab& grab) {
  for (const std::uint16_t extra : {std::uint16_t{0}, kLock, kNumLock, static_cast<std::uint16_t>(kLock | kNumLock)})
    xcb_ungrab_key(connection(), grab.keycode, display_->root(), grab.modifiers | extra);
  xcb_flush(connection());
}

json X11Shortcuts::unreg(const std::vector<std::string>& shortcuts) {
  for (const auto& text : shortcuts) {
    const auto it = by_text_.find(text);
    if (it == by_text_.end()) continue;
    ungrab(it->second);
    by_grab_.erase(it->second);
    held_.erase(it->second);
    by_text_.erase(it);
  }
  return nullptr;
}

json X11Shortcuts::unregister_all() {
  std::vector<std::string> all;
  for (const auto& [text, grab] : by_text_) all.push_back(text);
  return unreg(all);
}

void X11Shortcuts::handle(Invocation call) {
  const json* args = std::get_if<json>(&call.payload());
  const json empty = json::object();
  const auto shortcuts = shortcut_list(args != nullptr && args->is_object() ? *args : empty);
  const auto& name = call.name();
  if (name == "is_registered") return call.resolve(json(!shortcuts.empty() && by_text_.contains(shortcuts[0])).dump());
  if (name == "unregister") return call.resolve(unreg(shortcuts).dump());
  if (name == "unregister_all") return call.resolve(unregister_all().dump());
  const auto registered = reg(shortcuts);  // register, register_all
  if (!registered) return call.reject(error_text(registered.error().display()));
  call.resolve(registered->dump());
}

// A release matches the held shortcut of its key even when a modifier was let go first.
std::map<Grab, std::string>::const_iterator X11Shortcuts::find_grab(const xcb_key_press_event_t& key,
                                                                    bool release) const {
  const auto exact = by_grab_.find(Grab{key.detail, static_cast<std::uint16_t>(key.state & kRelevant)});
  if (!release || exact != by_grab_.end()) return exact;
  const auto held = std::ranges::find(held_, key.detail, &Grab::keycode);
  return held == held_.end() ? by_grab_.end() : by_grab_.find(*held);
}

void X11Shortcuts::drain_events() {
  using EventPtr = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;
  const auto key_event = [](const EventPtr& e, int wanted) {
    return e && (e->response_type & 0x7f) == wanted ? reinterpret_cast<const xcb_key_press_event_t*>(e.get()) : nullptr;
  };
  EventPtr event(xcb_poll_for_event(connection()), &std::free);
  while (event) {
    EventPtr next(nullptr, &std::free);
    const auto* press = key_event(event, XCB_KEY_PRESS);
    const auto* release = key_event(event, XCB_KEY_RELEASE);
    const auto* key = press != nullptr ? press : release;
    const auto grabbed = key == nullptr ? by_grab_.end() : find_grab(*key, release != nullptr);
    if (grabbed != by_grab_.end() && release != nullptr) {
      // Auto-repeat sends a release and a press with the same time while the key stays held.
      next.reset(xcb_poll_for_queued_event(connection()));
      const auto* again = key_event(next, XCB_KEY_PRESS);
      if (again != nullptr && again->detail == release->detail && again->time == release->time) {
        next.reset();
      } else {
        held_.erase(grabbed->first);
        app_->emit(kGlobalShortcutEvent, {{"shortcut", grabbed->second}, {"state", "Released"}});
      }
    } else if (grabbed != by_grab_.end() && held_.insert(grabbed->first).second) {
      app_->emit(kGlobalShortcutEvent, {{"shortcut", grabbed->second}, {"state", "Pressed"}});
    }
    event = next ? std::move(next) : EventPtr(xcb_poll_for_event(connection()), &std::free);
  }
}

Plugin global_shortcut_plugin(asio::any_io_executor executor, std::shared_ptr<AppHandle> app) {
  auto shortcuts = std::make_shared<X11Shortcuts>(executor, std::move(app));
  return Plugin{"global-shortcut", [shortcuts, executor](Invocation& call) {
                  static constexpr std::array<std::string_view, 5> kCommands = {
                      "register", "register_all", "unregister", "unregister_all", "is_registered"};
                  if (std::ranges::find(kCommands, call.name()) == kCommands.end()) return false;
                  // X11 work stays on one executor, whatever thread delivered the call.
                  asio::post(executor,
                             [shortcuts, taken = std::move(call)]() mutable { shortcuts->handle(std::move(taken)); });
                  return true;
                }};
}

}  // namespace korvallin::shell
