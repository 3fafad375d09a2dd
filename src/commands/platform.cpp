#include "commands/platform.hpp"

#include <array>
#include <charconv>
#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/capture/capture_sources.hpp"
#include "core/capture/screen_capture.hpp"
#include "core/secure/atomic_file.hpp"

namespace korvallin::commands {
namespace {

using dispatch::arg::str;
using dispatch::arg::u32;
using dispatch::params;

// This application's fixed id for machine-specific ids (not a secret).
constexpr std::array<unsigned char, 16> kAppId = {0x3f, 0x6d, 0x2a, 0x9e, 0x8b, 0x41, 0x4c, 0x57,
                                                  0x9e, 0x0a, 0x5d, 0x7c, 0x1b, 0x2e, 0x4f, 0x83};

// 32 hexadecimal digits, blanks around them allowed.
std::optional<std::array<unsigned char, 16>> parse_id128(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
  if (text.size() != 32) return std::nullopt;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
    if (ec != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
  }
  return bytes;
}

TextResult<Json> list_sources() {
  auto backend = capture::open_capture_backend();
  if (!backend) return std::unexpected(backend.error());
  auto encoder = capture::ThumbnailEncoder::create();
  if (!encoder) return std::unexpected(encoder.error());
  Json list = Json::array();
  for (const auto& source : capture::list_capture_sources(**backend, *encoder)) list.push_back(source.to_json());
  return list;
}

// AppHandle::emit hands the frame to the page's connection before it returns, so the frame counts
// as delivered then; the mailbox keeps only the newest frame while one is being handed over.
// Without a page (the headless runner) frames go nowhere.
capture::FrameMailbox::Sink frame_emitter(std::shared_ptr<shell::AppHandle> app) {
  return [app = std::move(app)](capture::ScreenVideoFrame frame, capture::FrameMailbox::Delivered delivered) {
    if (app) app->emit(kScreenFrameEvent, nlohmann::json(frame.to_json()));
    delivered();
  };
}

TextResult<Json> null_or(TextResult<void> outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json(nullptr);
}

}  // namespace

std::optional<std::string> app_machine_id(const std::filesystem::path& machine_id_file) {
  auto content = read_file(machine_id_file);
  if (!content || !*content) return std::nullopt;
  auto machine = parse_id128(std::string_view(**content).substr(0, (*content)->find('\n')));
  if (!machine) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_size = 0;
  if (HMAC(EVP_sha256(), machine->data(), static_cast<int>(machine->size()), kAppId.data(), kAppId.size(), mac.data(),
           &mac_size) == nullptr) {
    return std::nullopt;
  }
  // A random-kind UUID, as systemd marks its application-specific ids.
  mac[6] = static_cast<unsigned char>((mac[6] & 0x0f) | 0x40);
  mac[8] = static_cast<unsigned char>((mac[8] & 0x3f) | 0x80);
  std::string uuid;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) uuid.push_back('-');
    uuid += fmt::format("{:02x}", mac[i]);
  }
  return uuid;
}

void register_platform(dispatch::Dispatcher& d, PlatformOptions options) {
  // Also the platform name sent to the server in "X-Client-Platform".
  d.inline_command("client_platform", params(), []() -> Result<Json> { return Json("desktop"); });
  d.inline_command("app_version", params(), []() -> Result<Json> { return Json(KORVALLIN_VERSION); });
  d.inline_command("account_machine_id", params(), [file = options.machine_id_file]() -> Result<Json> {
    auto id = app_machine_id(file);
    return id ? Json(*id) : Json(nullptr);
  });

  d.inline_command("list_capture_sources", params(), list_sources);
  // The one capture slot of the process; the dispatcher keeps it until the host ends.
  auto capture = std::make_shared<capture::ScreenCapture>();
  d.inline_command("start_screen_video_capture", params(str("sourceId"), u32("fps")),
                   [capture, sink = frame_emitter(options.app)](std::string id, std::uint32_t fps) {
                     return null_or(capture->start(id, fps, sink));
                   });
  d.inline_command("stop_screen_video_capture", params(), [capture] { return null_or(capture->stop()); });
}

}  // namespace korvallin::commands
