#include "shell/launch.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>

#include "core/process/spawn_detached.hpp"

namespace korvallin::shell {
namespace {

constexpr std::string_view kPortOption = "--test-devtools-port";
constexpr std::string_view kDeveloperToolsOption = "--devtools";
constexpr std::string_view kVerboseOption = "--verbose";
constexpr std::string_view kFakeMediaOption = "--test-fake-media";
constexpr std::string_view kFakeAudioFileOption = "--test-fake-audio-file";
constexpr std::string_view kFakeVideoFileOption = "--test-fake-video-file";
constexpr std::string_view kDamagedAssetOption = "--test-damage-asset-once";
constexpr std::array<std::string_view, 5> kTestOptions = {kPortOption, kFakeMediaOption, kFakeAudioFileOption,
                                                          kFakeVideoFileOption, kDamagedAssetOption};

// 0 lets Chromium take a free port and write it into DevToolsActivePort in its profile, which
// no other program on a busy machine can take between a test choosing a port and Chromium binding it.
Result<std::uint16_t> read_port(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value > 65535)
    return std::unexpected(AppError::other(fmt::format("invalid DevTools port \"{}\"", text)));
  return static_cast<std::uint16_t>(value);
}

// A missing file would only show later as a camera or microphone that fails; say so at start instead.
Result<std::filesystem::path> read_capture_file(std::string_view option, int i, int argc, const char* const* argv) {
  if (i + 1 >= argc) return std::unexpected(AppError::other(fmt::format("{} needs a file", option)));
  std::filesystem::path file = argv[i + 1];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return std::unexpected(AppError::other(fmt::format("{}: no such file \"{}\"", option, file.string())));
  return std::filesystem::absolute(file, ec);
}

}  // namespace

Result<LaunchOptions> read_launch_options(int argc, const char* const* argv) {
  LaunchOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i > 0 && arg == kDeveloperToolsOption) {
      options.developer_tools = true;
      continue;
    }
    if (i > 0 && arg == kVerboseOption) {
      options.verbose = true;
      continue;
    }
    if (i == 0 || std::ranges::find(kTestOptions, arg) == kTestOptions.end()) {
      options.args.emplace_back(arg);
      continue;
    }
    // A build for users has no test options at all: a DevTools port would let any local user drive
    // the page and its bridge.
    if (!KORVALLIN_TEST_DEVTOOLS) {
      return std::unexpected(AppError::other(fmt::format("{} is available only in developer builds", arg)));
    }
    if (arg == kFakeMediaOption) {
      options.test_fake_media = true;
    } else if (arg == kFakeAudioFileOption || arg == kFakeVideoFileOption) {
      auto file = read_capture_file(arg, i, argc, argv);
      if (!file) return std::unexpected(file.error());
      (arg == kFakeAudioFileOption ? options.test_fake_audio_file : options.test_fake_video_file) = *file;
      options.test_fake_media = true;
      ++i;
    } else if (arg == kDamagedAssetOption) {
      if (i + 1 >= argc || !std::string_view(argv[i + 1]).starts_with('/'))
        return std::unexpected(AppError::other(fmt::format("{} needs a path starting with \"/\"", arg)));
      options.test_damaged_asset = argv[++i];
    } else {
      if (i + 1 >= argc) return std::unexpected(AppError::other(fmt::format("{} needs a port", kPortOption)));
      auto port = read_port(argv[++i]);
      if (!port) return std::unexpected(port.error());
      options.test_devtools_port = *port;
    }
  }
  return options;
}

int report_fatal(std::string_view message) {
  std::cerr << message << std::endl;
  const char* display = std::getenv("DISPLAY");
  // xmessage comes with x11-utils, which the desktop build installs anyway; no toolkit is needed.
  if (display != nullptr && *display != '\0') {
    [[maybe_unused]] auto shown = spawn_detached({"xmessage", "-center", "-buttons", "OK:0", std::string(message)});
  }
  return kStartupFailed;
}

}  // namespace korvallin::shell
