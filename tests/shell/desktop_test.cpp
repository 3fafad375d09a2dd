// The real executable under Xvfb with Debian's Chromium: the page calls the host, later starts hand over.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/desktop_fixture.hpp"

namespace korvallin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

TEST_F(DesktopTest, ThePageCallsTheHostAndGetsItsAnswers) {
  EXPECT_EQ(page_->evaluate("window.__KORVALLIN_IPC__.invoke('app_version')"), KORVALLIN_VERSION);
  EXPECT_EQ(page_->evaluate("window.__KORVALLIN_IPC__.invoke('no_such_command').catch(e => 'refused: ' + e)"),
            "refused: Command no_such_command not found");
  EXPECT_EQ(page_->evaluate("window.__KORVALLIN_IPC__.invoke('plugin:global-shortcut|unregister_all')"
                            ".catch(e => 'refused: ' + e)"),
            "refused: Command plugin:global-shortcut|unregister_all not allowed by ACL");
  EXPECT_EQ(page_->evaluate("window.__KORVALLIN_IPC__.invoke('plugin:deep-link|get_current')"), json(nullptr));
  EXPECT_EQ(page_->evaluate("isSecureContext && location.origin"), "https://app.korvallin.internal");
  EXPECT_EQ(page_->evaluate("[innerWidth, innerHeight]"), json({1180, 760}));
  EXPECT_EQ(wait_for("document.readyState == 'complete' ? document.title : null"), "TARNIVElkos");
}

// The policy the window serves lets the page load and reach only the app origin, the server the host
// was started with and https/wss hosts: no IPC scheme, no file-asset scheme, no "*.localhost" name
// and no other plain-http origin, any of which a local program could answer with a script that then
// runs beside the bridge.
TEST_F(DesktopTest, ThePagePolicyNamesOnlyOriginsThePageUses) {
  const json policy = page_->evaluate("fetch('/index.html').then(r => r.headers.get('content-security-policy'))");
  ASSERT_TRUE(policy.is_string()) << policy.dump();
  const std::string server = env_.at("KORVALLIN_SERVER_URL");
  const std::string socket = "ws" + server.substr(std::string_view("http").size());
  std::map<std::string, std::vector<std::string>> directives;
  std::istringstream parts(policy.get<std::string>());
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string name, source;
    words >> name;
    while (words >> source) directives[name].push_back(source);
  }
  for (const char* name : {"default-src", "script-src", "connect-src", "img-src", "media-src", "frame-src"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(directives.contains(name));
    for (const auto& source : directives[name]) {
      if (source.starts_with('\'') || source == "blob:" || source == "data:" || source == server || source == socket)
        continue;
      const bool secure = source.starts_with("https://") || source.starts_with("wss://");
      EXPECT_TRUE(secure) << source;
      const std::string host = source.substr(source.find("://") + 3);
      EXPECT_EQ(host.find("localhost"), std::string::npos) << source;
    }
  }
  EXPECT_EQ(directives["script-src"].front(), "'self'");
  EXPECT_NE(std::ranges::find(directives["connect-src"], socket), directives["connect-src"].end());
}

TEST_F(DesktopTest, OnlyTheTopFrameGetsTheBridge) {
  const auto in_frame = page_->evaluate(R"((async () => {
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>inner</p>';
      document.body.appendChild(frame);
      await new Promise(r => frame.onload = r);
      return [typeof frame.contentWindow.__KORVALLIN_IPC__,
              Object.getOwnPropertyNames(frame.contentWindow).filter(n => n.startsWith('__korvallin')).length];
    })())");
  EXPECT_EQ(in_frame, json({"undefined", 0}));
  // The raw binding is hidden from the page's own scripts too.
  EXPECT_EQ(page_->evaluate("Object.getOwnPropertyNames(window).filter(n => n.startsWith('__korvallin_post')).length"),
            0);
}

TEST_F(DesktopTest, ASecondStartHandsItsLinkToTheRunningCopy) {
  ASSERT_EQ(page_->evaluate("window.__links = []; window.__KORVALLIN_IPC__.listen('deep-link://new-url', "
                            "p => window.__links.push(p)).then(() => true)"),
            true);
  Child second({KORVALLIN_EXECUTABLE, "tarnivelkos://join/abc"}, env_);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(30s), 0);
  EXPECT_EQ(wait_for("window.__links.length ? window.__links : null"),
            json::array({json::array({"tarnivelkos://join/abc"})}));
  EXPECT_EQ(page_->evaluate("window.__KORVALLIN_IPC__.invoke('plugin:deep-link|get_current')"),
            json::array({"tarnivelkos://join/abc"}));

  // Without a link the later start still ends at once, and no event follows.
  Child plain({KORVALLIN_EXECUTABLE}, env_);
  EXPECT_EQ(plain.wait(30s), 0);
  EXPECT_EQ(page_->evaluate("window.__links.length"), 1);
}

TEST_F(DesktopTest, ThePageLoadsMediaCacheFilesAndNothingBesideThem) {
  const fs::path data = root_ / "data" / "com.korvallin.app";
  fs::create_directories(data / "media_cache" / "chat 1");
  std::ofstream(data / "media_cache" / "chat 1" / "clip.mp4") << "0123456789";
  const auto fetch = [&](const fs::path& file, const std::string& range) {
    return page_->evaluate("(async () => { const r = await fetch(window.__KORVALLIN_IPC__.convertFileSrc(" +
                           json(file.string()).dump() + "), {headers: " + range +
                           "}); return [r.status, r.status < 300 ? await r.text() : '']; })()");
  };
  EXPECT_EQ(fetch(data / "media_cache" / "chat 1" / "clip.mp4", "{}"), json({200, "0123456789"}));
  EXPECT_EQ(fetch(data / "media_cache" / "chat 1" / "clip.mp4", "{Range: 'bytes=2-5'}"), json({206, "2345"}));
  EXPECT_EQ(fetch(data / "tokens.json", "{}"), json({403, ""}));
  EXPECT_EQ(fetch(data / "media_cache" / ".." / "cache.db", "{}"), json({403, ""}));
}

// Media files are read away from the thread that answers the page: a long video being loaded
// does not hold the page's calls back.
TEST_F(DesktopTest, ALargeVideoLoadingDoesNotHoldBackThePagesCalls) {
  const fs::path video = root_ / "data" / "com.korvallin.app" / "media_cache" / "video.mp4";
  fs::create_directories(video.parent_path());
  std::ofstream(video).close();
  fs::resize_file(video, 256ull * 1024 * 1024);
  const auto answered_first = page_->evaluate("(async () => {"
                                              "  const ipc = window.__KORVALLIN_IPC__;"
                                              "  const url = ipc.convertFileSrc(" +
                                              json(video.string()).dump() +
                                              ");"
                                              "  const loads = Array.from({length: 16}, () => fetch(url)"
                                              "    .then(r => r.arrayBuffer()).catch(() => null).then(() => performance.now()));"
                                              "  await new Promise(r => setTimeout(r, 20));"
                                              "  await ipc.invoke('app_version');"
                                              "  const answered = performance.now();"
                                              "  return answered < Math.max(...await Promise.all(loads));"
                                              "})()");
  EXPECT_EQ(answered_first, true);
}

TEST_F(DesktopTest, LinksLeavingTheAppOpenOutsideAndNeverInTheWindow) {
  page_->evaluate(R"((() => {
      const link = document.createElement('a');
      link.href = 'https://example.com/new-window';
      link.target = '_blank';
      document.body.appendChild(link);
      link.click();
      window.open('mailto:someone@example.com');
      window.open('file:///etc/passwd');
      location.href = 'https://example.com/navigated';
    })())");
  const auto opened = [&] {
    std::ifstream in(root_ / "opened.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::ranges::sort(lines);
    return lines;
  };
  for (int i = 0; i < 1000 && opened().size() < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.com/navigated", "https://example.com/new-window",
                                                "mailto:someone@example.com"}));
  EXPECT_EQ(page_->evaluate("location.origin"), "https://app.korvallin.internal");
  EXPECT_EQ(page_->evaluate("typeof window.__KORVALLIN_IPC__"), "object");
}

TEST_F(DesktopTest, AWindowMadeSmallerGrowsBackToTheMinimumSize) {
  const auto window = page_->call("Browser.getWindowForTarget", json::object());
  page_->call("Browser.setWindowBounds",
              {{"windowId", window["result"]["windowId"]}, {"bounds", {{"width", 500}, {"height", 400}}}});
  // Asked until the shrink has happened and been undone: the minimum exactly.
  EXPECT_EQ(wait_for("innerWidth == 860 && innerHeight == 560 || null"), true)
      << "inner and outer size: " << page_->evaluate("[innerWidth, innerHeight, outerWidth, outerHeight]").dump();
}

TEST_F(DesktopTest, TheDesktopEntryNamesTheExecutableItselfNotHowItWasStarted) {
  page_.reset();
  app_.stop();
  const auto link = root_ / "bin" / "korvallin-link";
  fs::create_symlink(KORVALLIN_EXECUTABLE, link);
  start_app({link.string()}, env_);
  ASSERT_NE(connect_to_page(port_, "https://app.korvallin.internal/", "true", kStartDeadline), nullptr);
  std::stringstream entry;
  entry << std::ifstream(root_ / "data" / "applications" / "com.korvallin.app.desktop").rdbuf();
  EXPECT_NE(entry.str().find(std::string("Exec=\"") + KORVALLIN_EXECUTABLE + "\" %u"), std::string::npos) << entry.str();
}

// Whether the process is gone or only waits to be reaped.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip;
  char state = 'Z';
  stat >> skip >> skip >> state;
  return !stat || state == 'Z' || state == 'X';
}

TEST_F(DesktopTest, TheBrowserDiesWithTheHost) {
  // Every process of the browser, not only its first: a helper left behind would still write into the
  // profile while the test removes it.
  auto browser = process_tree(app_.pid());
  std::erase(browser, app_.pid());
  ASSERT_FALSE(browser.empty());
  ASSERT_EQ(::kill(app_.pid(), SIGKILL), 0);
  EXPECT_EQ(app_.wait(10s), 128 + SIGKILL);
  const auto all_ended = [&] { return std::ranges::all_of(browser, process_ended); };
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i, std::this_thread::sleep_for(10ms)) ended = all_ended();
  EXPECT_TRUE(ended);
}

TEST_F(DesktopTest, ClosingTheWindowEndsTheProcessCleanly) {
  page_->call("Page.close", json::object());
  EXPECT_EQ(app_.wait(30s), 0);
}

// Without a display nothing is shown, so the process only reports and ends.
TEST(DesktopStart, AStartThatCannotMakeItsDataDirectoryEndsWith101) {
  const auto blocker = fs::temp_directory_path() / ("korvallin-not-a-dir-" + std::to_string(::getpid()));
  std::ofstream(blocker) << "a file where the data directory's parent should be";
  Child app({KORVALLIN_EXECUTABLE}, {{"XDG_DATA_HOME", (blocker / "data").string()}, {"DISPLAY", ""}});
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.wait(30s), 101);
  fs::remove(blocker);
}

TEST(DesktopStart, TheHostStartedWithoutItsLauncherEndsWith101) {
  Child host({KORVALLIN_HOST_EXECUTABLE}, {{"DISPLAY", ""}});
  ASSERT_TRUE(host.started());
  EXPECT_EQ(host.wait(30s), 101);
}

}  // namespace
}  // namespace korvallin::testing
