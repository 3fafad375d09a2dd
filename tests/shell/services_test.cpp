// The shell's engine-independent services: deep links, single instance, shortcuts, links, window maths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "shell/accelerator.hpp"
#include "shell/chromium/browser_process.hpp"
#include "shell/chromium/window_control.hpp"
#include "shell/deep_link.hpp"
#include "shell/external_links.hpp"
#include "shell/launch.hpp"
#include "shell/single_instance.hpp"

namespace korvallin::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("shell-test-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

class RecordingApp : public AppHandle {
 public:
  void emit(std::string_view event, const json& payload) override { events.emplace_back(event, payload); }
  void show_and_focus_main() override { ++shown; }
  std::vector<std::pair<std::string, json>> events;
  int shown = 0;
};

TEST(DeepLink, TakesExactlyOneUrlOfAConfiguredScheme) {
  const std::vector<std::string> schemes = {"tarnivelkos"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool link;
  };
  const Case cases[] = {
      {"the link", {"/bin/app", "tarnivelkos://join/abc"}, true},
      {"scheme in capitals", {"/bin/app", "TARNIVELKOS://join/abc"}, true},
      {"no argument", {"/bin/app"}, false},
      {"two arguments", {"/bin/app", "tarnivelkos://a", "tarnivelkos://b"}, false},
      {"other scheme", {"/bin/app", "https://example.com"}, false},
      {"not a url", {"/bin/app", "hello world"}, false},
      {"scheme only", {"/bin/app", "tarnivelkos:"}, false},
      {"control character", {"/bin/app", "tarnivelkos://a\nb"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deep_link_argument(c.args, schemes).has_value(), c.link);
  }
}

TEST(DeepLink, FirstStartSetsTheCurrentLinkQuietlyLaterStartsEmit) {
  auto service = std::make_shared<DeepLinkService>(std::vector<std::string>{"tarnivelkos"});
  RecordingApp app;
  EXPECT_EQ(service->current(), json(nullptr));
  service->take_start_arguments({"/bin/app", "tarnivelkos://first"});
  EXPECT_EQ(service->current(), json({"tarnivelkos://first"}));

  service->take_second_start({"/bin/app", "https://elsewhere"}, app);
  EXPECT_TRUE(app.events.empty());
  service->take_second_start({"/bin/app", "tarnivelkos://join/abc"}, app);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "deep-link://new-url");
  EXPECT_EQ(app.events[0].second, json({"tarnivelkos://join/abc"}));

  Plugin plugin = service->plugin(service);
  std::string answer;
  Invocation call("get_current", json::object(), [&answer](bool, std::string text) { answer = text; });
  EXPECT_TRUE(plugin.handle(call));
  EXPECT_EQ(answer, R"(["tarnivelkos://join/abc"])");
  Invocation other("register", json::object(), [](bool, std::string) {});
  EXPECT_FALSE(plugin.handle(other));
}

TEST(DeepLink, DesktopEntryClaimsTheSchemeWithAQuotedExecutable) {
  TempDir dir;
  const auto file = write_scheme_handler_entry(dir.path / "applications", "com.korvallin.app", "TARNIVElkos",
                                               "/opt/my app/$bin/korvallin", {"tarnivelkos"});
  ASSERT_TRUE(file.has_value());
  std::ifstream in(*file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("MimeType=x-scheme-handler/tarnivelkos;\n"), std::string::npos);
  EXPECT_NE(text.str().find(R"(Exec="/opt/my app/\\$bin/korvallin" %u)"), std::string::npos) << text.str();
  EXPECT_EQ(file->filename(), "com.korvallin.app.desktop");
}

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningCopy) {
  TempDir dir;
  // Longer than a socket address can hold.
  const fs::path instance_dir = dir.path / std::string(120, 'i');
  boost::asio::io_context io;  // outlives the running copy's acceptor
  auto first = SingleInstance::claim(instance_dir, {{"/bin/app"}, "/"});
  ASSERT_TRUE(first.has_value());
  ASSERT_NE(*first, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat((instance_dir / "instance.sock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(instance_dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The launcher claims, then gives the guard to the host it becomes (exec keeps the descriptors).
  const auto held = (*first)->release();
  first->reset();
  const auto running = SingleInstance::adopt(instance_dir, held.lock_fd, held.listening_fd);

  std::promise<SecondStart> received;
  running->serve(io.get_executor(), [&received](SecondStart start) { received.set_value(std::move(start)); });
  std::thread loop([&io] { io.run_for(std::chrono::seconds(10)); });

  auto second = SingleInstance::claim(instance_dir, {{"/bin/app", "tarnivelkos://join/abc"}, "/home/me"});
  ASSERT_TRUE(second.has_value()) << second.error().display();
  EXPECT_EQ(*second, nullptr);
  auto start = received.get_future();
  ASSERT_EQ(start.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto got = start.get();
  EXPECT_EQ(got.args, (std::vector<std::string>{"/bin/app", "tarnivelkos://join/abc"}));
  EXPECT_EQ(got.cwd, "/home/me");
  io.stop();
  loop.join();
}

TEST(SingleInstance, TheLockIsFreedWithTheRunningCopy) {
  TempDir dir;
  {
    auto first = SingleInstance::claim(dir.path / "i", {{"/bin/app"}, "/"});
    ASSERT_TRUE(first.has_value() && *first);
  }
  auto again = SingleInstance::claim(dir.path / "i", {{"/bin/app"}, "/"});
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, nullptr);
}

// A copy that is ending no longer takes hand-overs but still has its store open: a later start
// waits for it to let go and then runs as the first copy.
TEST(SingleInstance, ALaterStartWaitsForAnEndingCopyAndTakesOver) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path / "i", {{"/bin/app"}, "/"});
  ASSERT_TRUE(first.has_value() && *first);
  (*first)->stop_serving();
  auto later = std::async(std::launch::async, [&] { return SingleInstance::claim(dir.path / "i", {{"/bin/app"}, "/"}); });
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  first->reset();
  const auto taken = later.get();
  ASSERT_TRUE(taken.has_value()) << taken.error().display();
  EXPECT_NE(*taken, nullptr);
}

// A running copy that takes the connection and never answers.
TEST(SingleInstance, ALaterStartGivesUpOnACopyThatNeverAnswers) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path / "i", {{"/bin/app"}, "/"});
  ASSERT_TRUE(first.has_value() && *first);
  // Accepted by the kernel's backlog, never read: nothing serves the socket.
  auto later = std::async(std::launch::async, [&] { return SingleInstance::claim(dir.path / "i", {{"/bin/app"}, "/"}); });
  ASSERT_EQ(later.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto result = later.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "another copy is running but does not answer");
}

TEST(SingleInstance, HandOverMessagesAreCheckedBeforeUse) {
  const SecondStart start{{"/bin/app", "x"}, "/tmp"};
  const auto round_trip = decode_second_start(encode_second_start(start));
  ASSERT_TRUE(round_trip.has_value());
  EXPECT_EQ(round_trip->args, start.args);
  for (const std::string& bad : std::initializer_list<std::string>{
           "", "[]", R"({"args":"x","cwd":"/"})", R"({"args":[1],"cwd":"/"})", R"({"args":[]})",
           encode_second_start(start) + '\0' + "junk"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decode_second_start(bad).has_value());
  }
}

TEST(Accelerator, ReadsModifiersAndKeys) {
  struct Case {
    const char* text;
    std::uint16_t modifiers;
    std::uint32_t keysym;
  };
  const Case cases[] = {
      {"CommandOrControl+Shift+K", kModControl | kModShift, 'k'},
      {"ctrl+alt+F12", kModControl | kModAlt, 0xffc9},
      {"Super+Space", kModSuper, 0x20},
      {"Alt+Digit1", kModAlt, '1'},
      {"Shift+KeyA", kModShift, 'a'},
      {"Ctrl++", kModControl, '+'},
      {"MediaPlayPause", 0, 0x1008ff14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, (Accelerator{c.modifiers, c.keysym}));
  }
  for (const char* bad : {"", "Ctrl+", "Ctrl+Shift", "Ctrl+Banana", "A+B", "F25"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_accelerator(bad).has_value());
  }
}

TEST(ExternalLinks, OnlyWebMailAndPhoneLinksLeaveTheApp) {
  for (const char* ok : {"https://example.com/a?b", "http://example.com", "mailto:someone@example.com", "tel:+123"})
    EXPECT_TRUE(may_open_externally(ok)) << ok;
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "https:", "https://",
                          "mailto:", "https://a b", "smb://host/share", "tarnivelkos://join", "no-scheme"})
    EXPECT_FALSE(may_open_externally(bad)) << bad;
  EXPECT_FALSE(open_externally("file:///etc/passwd").has_value());
}

// Some mail programs attach any local file an "attach=" names, or read one in for "insert=": a link
// from a message keeps only the fields a mail may be started with, and no value can add another.
TEST(ExternalLinks, MailLinksKeepOnlyTheirMailFields) {
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:a@b.c?subject=Hi&attach=/home/u/.ssh/id_rsa", "mailto:a@b.c?subject=Hi"},
      {"MAILTO:a@b.c?Attachment=%2Fetc%2Fpasswd&Body=x", "MAILTO:a@b.c?body=x"},
      {"mailto:a@b.c?%61ttach=/etc/passwd&%73ubject=x", "mailto:a@b.c?subject=x"},
      {"mailto:a@b.c?insert=/etc/passwd&x-attach=1&to=d@e.f", "mailto:a@b.c?to=d@e.f"},
      {"mailto:a@b.c?subject=Hi;attach=/etc/passwd", "mailto:a@b.c?subject=Hi%3Battach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.c;attach=/etc/passwd?cc=x@y.z", "mailto:a@b.c%3Battach%3D%2Fetc%2Fpasswd?cc=x@y.z"},
      {"mailto:a@b.c?body=%E2%9C%93 100%&bcc", "mailto:a@b.c?body=%E2%9C%93%20100%25&bcc="},
      {"mailto:a@b.c?subject=attach=x#attach=y", "mailto:a@b.c?subject=attach%3Dx%23attach%3Dy"},
      {"mailto:a+tag@b.c,d@e.f", "mailto:a+tag@b.c,d@e.f"},
      {"https://x.test/?attach=1", "https://x.test/?attach=1"},
  };
  for (const auto& [url, opened] : cases) EXPECT_EQ(with_mail_fields_only(url), opened) << url;
}

// What reaches the mail program: a stand-in xdg-open first on PATH records its argument.
TEST(ExternalLinks, TheMailProgramIsHandedTheLinkWithoutItsAttachment) {
  TempDir dir;
  const fs::path handed = dir.path / "handed";
  {
    std::ofstream script(dir.path / "xdg-open");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << handed.string() << ".tmp' && mv '" << handed.string() << ".tmp' '"
           << handed.string() << "'\n";
  }
  fs::permissions(dir.path / "xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path.string() + ":" + old_path).c_str(), 1);
  const auto opened = open_externally("mailto:a@b.c?subject=Hi&attach=/home/u/.ssh/id_rsa");
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  for (int i = 0; i < 500 && !fs::exists(handed); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(handed);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mailto:a@b.c?subject=Hi");
}

TEST(WindowGeometry, CentresTheOuterWindowAndKeepsTheMinimum) {
  using chromium::Rect;
  using chromium::Size;
  const Rect centred = chromium::centred_bounds(Rect{0, 0, 1920, 1080}, Size{1180, 760}, Size{0, 30});
  EXPECT_EQ(centred.left, 370);
  EXPECT_EQ(centred.top, 145);
  EXPECT_EQ(centred.width, 1180);
  EXPECT_EQ(centred.height, 790);
  const Rect small_screen = chromium::centred_bounds(Rect{100, 20, 1024, 700}, Size{1180, 760}, Size{0, 0});
  EXPECT_EQ(small_screen.left, 100);
  EXPECT_EQ(small_screen.top, 20);

  const Size clamped = chromium::clamp_to_minimum(Size{500, 900}, Size{860, 560}, Size{0, 30});
  EXPECT_EQ(clamped.width, 860);
  EXPECT_EQ(clamped.height, 900);
}

TEST(LaunchOptions, TakesTheTestPortOutOfTheArguments) {
  const char* argv[] = {"/bin/korvallin", "--test-devtools-port", "9222", "tarnivelkos://x"};
  const auto options = read_launch_options(4, argv);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->args, (std::vector<std::string>{"/bin/korvallin", "tarnivelkos://x"}));
  EXPECT_EQ(options->test_devtools_port, 9222);
  EXPECT_FALSE(options->developer_tools);
  EXPECT_FALSE(options->test_fake_media);
  const char* bad[] = {"/bin/korvallin", "--test-devtools-port", "70000"};
  EXPECT_FALSE(read_launch_options(3, bad).has_value());
}

TEST(LaunchOptions, DeveloperToolsOnlyByAnExplicitFlag) {
  const char* argv[] = {"/bin/korvallin", "--devtools"};
  const auto options = read_launch_options(2, argv);
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->developer_tools);
  EXPECT_EQ(options->args, std::vector<std::string>{"/bin/korvallin"});
}

// Chromium's own dialogs speak the page's language whatever the session's locale says, and its
// libraries' stderr noise stays out of the terminal unless asked for.
TEST(LaunchOptions, TheBrowserSpeaksThePageLanguageAndKeepsQuietUnlessVerbose) {
  const char* argv[] = {"/bin/korvallin", "--verbose"};
  const auto options = read_launch_options(2, argv);
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->verbose);
  EXPECT_EQ(options->args, std::vector<std::string>{"/bin/korvallin"});
  const char* plain[] = {"/bin/korvallin"};
  EXPECT_FALSE(read_launch_options(1, plain)->verbose);

  const auto args = chromium::browser_arguments(chromium::BrowserLaunch{});
  EXPECT_NE(std::ranges::find(args, "--lang=ru"), args.end());
  std::string path = "PATH=/usr/bin", language = "LANGUAGE=en_US:en", lang = "LANG=en_US.UTF-8";
  char* host_env[] = {path.data(), language.data(), lang.data(), nullptr};
  EXPECT_EQ(chromium::browser_environment(host_env),
            (std::vector<std::string>{"PATH=/usr/bin", "LANG=en_US.UTF-8", "LANGUAGE=ru"}));
}

// Only the browser tests ask for fake capture devices; the app never shows Chromium's media prompt.
TEST(LaunchOptions, FakeMediaOnlyByTheTestFlag) {
  const char* argv[] = {"/bin/korvallin", "--test-fake-media"};
  const auto options = read_launch_options(2, argv);
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->test_fake_media);
  EXPECT_EQ(options->args, std::vector<std::string>{"/bin/korvallin"});
  const auto has = [](const std::vector<std::string>& args, std::string_view flag) {
    return std::ranges::find(args, flag) != args.end();
  };
  chromium::BrowserLaunch launch;
  EXPECT_FALSE(has(chromium::browser_arguments(launch), "--use-fake-ui-for-media-stream"));
  launch.fake_media = true;
  const auto fake = chromium::browser_arguments(launch);
  for (const char* flag : {"--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                           "--allow-loopback-in-peer-connection"}) {
    EXPECT_TRUE(has(fake, flag)) << flag;
  }
  EXPECT_FALSE(std::ranges::any_of(fake, [](const std::string& a) { return a.starts_with("--use-file-for-fake"); }));
}

// Fixture files feed the fake devices; a file that is not there stops the start with its name.
TEST(LaunchOptions, FakeCaptureFilesFeedTheFakeDevices) {
  const auto dir = std::filesystem::temp_directory_path() / "korvallin-fake-capture-test";
  std::filesystem::create_directories(dir);
  const auto wav = (dir / "tone.wav").string();
  const auto y4m = (dir / "frames.y4m").string();
  std::ofstream(wav) << "RIFF";
  std::ofstream(y4m) << "YUV4MPEG2";
  const char* argv[] = {"/bin/korvallin", "--test-fake-audio-file", wav.c_str(), "--test-fake-video-file", y4m.c_str()};
  const auto options = read_launch_options(5, argv);
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->test_fake_media);
  EXPECT_EQ(options->args, std::vector<std::string>{"/bin/korvallin"});
  chromium::BrowserLaunch launch;
  launch.fake_media = options->test_fake_media;
  launch.fake_audio_file = options->test_fake_audio_file;
  launch.fake_video_file = options->test_fake_video_file;
  const auto args = chromium::browser_arguments(launch);
  for (const auto& flag : {"--use-file-for-fake-audio-capture=" + wav, "--use-file-for-fake-video-capture=" + y4m,
                           std::string("--use-fake-device-for-media-stream")}) {
    EXPECT_NE(std::ranges::find(args, flag), args.end()) << flag;
  }

  const std::string missing = (dir / "missing.y4m").string();
  const std::vector<std::pair<std::vector<const char*>, std::string>> refused = {
      {{"/bin/korvallin", "--test-fake-video-file", missing.c_str()}, "missing.y4m"},
      {{"/bin/korvallin", "--test-fake-audio-file"}, "needs a file"},
  };
  for (const auto& [words, text] : refused) {
    const auto bad = read_launch_options(static_cast<int>(words.size()), words.data());
    ASSERT_FALSE(bad.has_value()) << text;
    EXPECT_NE(bad.error().display().find(text), std::string::npos) << bad.error().display();
  }
  std::filesystem::remove_all(dir);
}

// Any program of the session could set it and then drive the page and its bridge.
TEST(LaunchOptions, TheEnvironmentOpensNoDevToolsPort) {
  ::setenv("KORVALLIN_TEST_DEVTOOLS_PORT", "9222", 1);
  const char* argv[] = {"/bin/korvallin"};
  const auto options = read_launch_options(1, argv);
  ::unsetenv("KORVALLIN_TEST_DEVTOOLS_PORT");
  ASSERT_TRUE(options.has_value());
  EXPECT_FALSE(options->test_devtools_port.has_value());
}

}  // namespace
}  // namespace korvallin::shell
