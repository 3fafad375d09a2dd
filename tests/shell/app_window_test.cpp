// The app window under real keyboard and mouse input (xdotool): it stays the app's one page.
#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>
#include <sstream>

#include "shell/desktop_fixture.hpp"

namespace korvallin::testing {
namespace {

class AppWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "needs xdotool";
    DesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    focus_window();
  }

  void focus_window() {
    const auto window = xdotool({"search", "--sync", "--onlyvisible", "--name", "TARNIVElkos"});
    window_ = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window_.empty()) << "the app window is not on the display";
    // Keys go to the focused window; a click puts the focus into the page itself.
    xdotool({"windowfocus", "--sync", window_});
    xdotool({"mousemove", "--window", window_, "20", "20", "click", "1"});
    // On a busy machine the click's focus reaches the page late, and keys sent before it are lost.
    ASSERT_EQ(wait_for("document.hasFocus() || null"), true) << "the page never got the focus";
  }

  // Runs xdotool on the test display and gives back what it printed.
  std::string xdotool(std::initializer_list<std::string> args) {
    const auto out_path = root_ / "xdotool.out";
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args);
    Child run(argv, {{"DISPLAY", xvfb_->display()}}, out);
    ::close(out);
    EXPECT_EQ(run.wait(20s), 0) << "xdotool " << argv[1];
    std::stringstream text;
    text << std::ifstream(out_path).rdbuf();
    return text.str();
  }

  // Targets of the browser, as its DevTools endpoint lists them, by type or by URL start.
  int targets(const std::string& type, const std::string& url_start = "") {
    int count = 0;
    for (const auto& target : http_json(port_, "/json/list").value_or(json::array()))
      count += target.value("type", "") == type && target.value("url", "").starts_with(url_start) ? 1 : 0;
    return count;
  }
  int page_targets() { return targets("page"); }

  // Lets the browser act on input before the page is looked at again.
  static void settle() { std::this_thread::sleep_for(700ms); }

  std::string window_;
};

TEST_F(AppWindowTest, BackKeysButtonsAndHistoryLeaveTheAppPageInPlace) {
  ASSERT_EQ(page_->evaluate("window.__stayed = true"), true);
  // The bridge is in before the document is ready, and the start page leaves the history only then.
  EXPECT_EQ(wait_for("history.length === 1 || null"), true);
  xdotool({"key", "alt+Left"});
  xdotool({"key", "XF86Back"});
  xdotool({"click", "8"});
  page_->evaluate("history.back(); history.go(-1); 0");
  settle();
  EXPECT_EQ(page_->evaluate("location.origin + ' ' + window.__stayed"), "https://app.korvallin.internal true");

  // A navigation the request interception cannot see brings the app back.
  page_->evaluate("location.href = 'about:blank'; 0");
  EXPECT_EQ(wait_for("location.origin === 'https://app.korvallin.internal' && window.__KORVALLIN_IPC__ && "
                     "history.length === 1 || null"),
            true);
}

TEST_F(AppWindowTest, NeitherKeysNorTheWheelZoom) {
  xdotool({"key", "ctrl+plus", "ctrl+equal", "ctrl+shift+equal", "ctrl+KP_Add", "ctrl+minus"});
  xdotool({"keydown", "ctrl", "click", "4", "click", "4", "click", "5", "keyup", "ctrl"});
  settle();
  EXPECT_EQ(page_->evaluate("devicePixelRatio"), 1);
  EXPECT_EQ(page_->evaluate("[innerWidth, innerHeight]"), json({1180, 760}));
}

TEST_F(AppWindowTest, BrowserShortcutsOpenNothing) {
  page_->evaluate(R"(window.__keys = []; addEventListener('keydown', e => {
      if (!['Control', 'Shift'].includes(e.key)) __keys.push(e.code + (e.defaultPrevented ? '' : ' went through'));
    }); 0)");
  for (const char* chord : {"ctrl+shift+i", "F12", "ctrl+u", "ctrl+p", "ctrl+s", "ctrl+n", "ctrl+t", "ctrl+shift+n",
                            "ctrl+f", "ctrl+o", "ctrl+h", "ctrl+j"})
    xdotool({"key", chord});
  page_->evaluate("print(); 0");
  settle();
  EXPECT_EQ(page_->evaluate("__keys"), json({"KeyI", "F12", "KeyU", "KeyP", "KeyS", "KeyN", "KeyT", "KeyN", "KeyF", "KeyO",
                                             "KeyH", "KeyJ"}));
  EXPECT_EQ(page_targets(), 1);
  EXPECT_EQ(page_->evaluate("location.origin"), "https://app.korvallin.internal");
}

TEST_F(AppWindowTest, DevToolsOpenWithTheDeveloperOption) {
  page_.reset();
  app_.stop();
  start_app({KORVALLIN_EXECUTABLE, "--devtools"}, env_);
  page_ = connect_to_page(port_, "https://app.korvallin.internal/", "typeof window.__KORVALLIN_IPC__ === 'object'",
                          kStartDeadline);
  ASSERT_NE(page_, nullptr);
  focus_window();
  xdotool({"key", "F12"});
  for (int i = 0; i < 200 && targets("page", "devtools://") == 0; ++i) std::this_thread::sleep_for(50ms);
  settle();
  EXPECT_EQ(targets("page", "devtools://"), 1);
}

TEST_F(AppWindowTest, AWindowTheHostDidNotOpenIsClosedAtOnce) {
  page_->call("Target.createTarget", {{"url", "about:blank"}, {"newWindow", true}});
  for (int i = 0; i < 100 && page_targets() != 1; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(page_targets(), 1);
}

TEST_F(AppWindowTest, TheRightButtonShowsNoPageMenuOutsideEditableText) {
  page_->evaluate(R"((() => {
      window.__menus = [];
      addEventListener('contextmenu', e => __menus.push(e.target.localName + ':' + e.defaultPrevented));
      const area = document.createElement('textarea');
      area.style = 'position:fixed;left:600px;top:300px;width:200px;height:100px;z-index:99999';
      document.body.appendChild(area);
      const plain = document.createElement('div');
      plain.style = 'position:fixed;left:100px;top:300px;width:200px;height:100px;z-index:99999;background:#fff';
      document.body.appendChild(plain);
    })())");
  xdotool({"mousemove", "--window", window_, "200", "350", "click", "3"});
  xdotool({"key", "Escape"});
  xdotool({"mousemove", "--window", window_, "700", "350", "click", "3"});
  xdotool({"key", "Escape"});
  settle();
  EXPECT_EQ(page_->evaluate("__menus"), json({"div:true", "textarea:false"}));
}

}  // namespace
}  // namespace korvallin::testing
