#include "shell/chromium/app_browser.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "app/config.hpp"

namespace korvallin::shell::chromium {
namespace {

Result<std::filesystem::path> profile_directory(const std::filesystem::path& data_dir) {
  const auto profile = data_dir / "webview";
  std::error_code ec;
  std::filesystem::create_directories(profile, ec);
  if (ec) return std::unexpected(AppError::other(fmt::format("cannot create {}: {}", profile.string(), ec.message())));
  ::chmod(profile.c_str(), 0700);
  return profile;
}

}  // namespace

Result<BrowserProcess> launch_app_browser(const LaunchOptions& options, const std::filesystem::path& data_dir) {
  const auto profile = profile_directory(data_dir);
  if (!profile) return std::unexpected(profile.error());
  const auto window = app::main_window();
  return BrowserProcess::launch({
      .profile_dir = *profile,
      .width = window.width,
      .height = window.height,
      .disable_gpu = options.test_devtools_port.has_value() || display_is_xvfb(),
      .debugging_port = options.test_devtools_port,
      .browser_diagnostics = options.verbose,
      .fake_media = options.test_fake_media,
      .fake_audio_file = options.test_fake_audio_file,
      .fake_video_file = options.test_fake_video_file,
  });
}

}  // namespace korvallin::shell::chromium
