// The local share as the page sees it ("call_remote_video"): each capture scaled to at most
// 640x360, at most two a second, through a mailbox so a page that does not take them never queues.
// Thread rules: a preview belongs to the sender's thread; the mailbox hands over from any thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "core/capture/frame_mailbox.hpp"
#include "core/capture/image.hpp"
#include "error.hpp"

namespace korvallin::call_engine {

inline constexpr std::uint32_t kPreviewMaxWidth = 640;
inline constexpr std::uint32_t kPreviewMaxHeight = 360;
inline constexpr std::chrono::milliseconds kPreviewInterval{500};

// The image scaled down (never up) to fit 640x360 with its aspect kept; `data` holds its RGBA
// pixels in Base64, `width` and `height` their size.
capture::ScreenVideoFrame preview_frame(const capture::Image& image);

// {width, height, data_base64}, in that order.
Json remote_video_json(const capture::ScreenVideoFrame& frame);

class RemoteVideoPreview {
 public:
  explicit RemoteVideoPreview(std::shared_ptr<capture::FrameMailbox> mailbox) : mailbox_(std::move(mailbox)) {}
  // Forwards the image unless one went out less than half a second before.
  void offer(const capture::Image& image, std::chrono::steady_clock::time_point now);

 private:
  std::shared_ptr<capture::FrameMailbox> mailbox_;
  std::optional<std::chrono::steady_clock::time_point> last_sent_;
};

}  // namespace korvallin::call_engine
