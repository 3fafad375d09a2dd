// The app window's page over DevTools: set-up, serving the app origin, the IPC bridge, events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "app/context.hpp"
#include "error.hpp"
#include "shell/bridge_message.hpp"
#include "shell/chromium/answer_stash.hpp"
#include "shell/chromium/cdp_client.hpp"
#include "shell/chromium/page_requests.hpp"
#include "shell/chromium/window_control.hpp"
#include "shell/router.hpp"

namespace korvallin::shell::chromium {

struct PageConfig {
  const app::AppContext* context = nullptr;
  std::filesystem::path media_root;
  std::shared_ptr<const Router> router;
  bool developer_tools = false;  // DevTools windows stay open
  std::string damaged_asset;     // tests only: the first app file under this path is answered damaged
};

// Lives on the CDP strand; `emit`, `answer` and `show_and_focus` may be called from any thread.
class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(std::shared_ptr<CdpClient> cdp, PageConfig config);

  // Attaches to the window's page, serves the app origin, installs the bridge, places the
  // window and starts loading the page. Fails when any step does. The page's calls wait
  // until `open_commands`.
  asio::awaitable<Result<void>> open();
  // The command handlers are in place: held calls and later ones are handled. Any thread.
  void open_commands();
  asio::strand<asio::io_context::executor_type>& strand() { return cdp_->strand(); }
  void on_event(const CdpEvent& event);

  void emit(std::string_view event, const json& payload);
  void answer(std::uint64_t call_id, bool ok, std::string json_text);
  void show_and_focus();

 private:
  struct ContextInfo {
    std::string origin;
    std::string frame_id;
    bool is_default = false;
  };

  asio::awaitable<Result<std::string>> find_page_target();
  asio::awaitable<Result<void>> prepare_page();
  void deliver(json message);
  void deliver_now(json message);
  void on_page_event(const CdpEvent& event);
  void on_browser_event(const CdpEvent& event);
  void on_download_event(const std::string& method, const json& params);
  void on_request_paused(const json& params);
  void fulfil_off_strand(std::string request_id, std::function<HttpResponse()> respond);
  std::optional<std::string> take_answer(const json& params);
  void prepare_start_responses();
  std::optional<std::string> take_start_response(const json& params);
  bool take_damaged_asset(const json& params);
  void on_binding_called(const json& params);
  void on_bridge_message(BridgeMessage message);
  void on_stray_window(const json& target_info);
  void on_top_frame_navigated(const json& frame);
  void on_document_ready();
  void enforce_minimum_size();
  void open_commands_when_ready();

  std::shared_ptr<CdpClient> cdp_;
  PageConfig config_;
  std::string app_origin_;
  std::optional<std::filesystem::path> downloads_;  // where saved files go; none leaves saving off
  std::string binding_name_;
  std::string deliver_name_;
  std::string key_;
  std::string deliver_function_;
  // Set once by open() before any page event; read on the strand.
  std::string target_id_;
  std::string session_id_;
  std::unique_ptr<WindowControl> window_;
  RequestScope request_scope_;
  std::unordered_map<std::int64_t, ContextInfo> contexts_;  // by execution context id
  std::optional<std::int64_t> page_context_;                // the app page's own context in the top frame
  // Calls that arrive before the window is placed and open_commands has been called are held.
  bool placed_ = false;
  bool handlers_ready_ = false;
  bool commands_open_ = false;
  bool on_app_page_ = false;     // the top frame shows the app
  bool history_reset_ = false;   // and the history before it is gone
  bool resize_running_ = false;  // a correction of the window size runs
  bool resize_again_ = false;    // and another is due after it
  std::vector<json> held_calls_;
  std::unordered_set<std::string> closed_targets_;  // stray windows already sent away
  std::unordered_map<std::string, std::string> download_names_;  // the page's file name by download id
  // Media files are read and encoded here, so a large one never holds up the page's calls.
  asio::thread_pool media_readers_{2};
  AnswerStash answers_;
  // The first document's files, ready to send, by URL; each answers one GET. Strand only.
  std::unordered_map<std::string, std::string> start_responses_;
};

}  // namespace korvallin::shell::chromium
