#include "core/call_engine/media/video/vp8_encoder.hpp"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <fmt/format.h>

namespace korvallin::call_engine {

namespace {
constexpr unsigned kBitrateKbps = 1500;
constexpr unsigned kKeyFrameSeconds = 2;
}  // namespace

struct Vp8Encoder::Codec {
  vpx_codec_ctx_t ctx{};
  ~Codec() { vpx_codec_destroy(&ctx); }
};

Vp8Encoder::Vp8Encoder(std::unique_ptr<Codec> codec, std::uint32_t width, std::uint32_t height)
    : codec_(std::move(codec)), width_(width), height_(height) {}

Vp8Encoder::~Vp8Encoder() = default;

TextResult<std::unique_ptr<Vp8Encoder>> Vp8Encoder::open(std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t frames_per_second) {
  if (width == 0 || height == 0 || width > 16384 || height > 16384) {
    return std::unexpected(fmt::format("unsupported video size {}x{}", width, height));
  }
  vpx_codec_enc_cfg_t cfg{};
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    return std::unexpected(std::string("vp8 encoder unavailable"));
  }
  cfg.g_w = width;
  cfg.g_h = height;
  cfg.g_timebase = {1, static_cast<int>(frames_per_second)};
  cfg.g_lag_in_frames = 0;
  cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  cfg.rc_end_usage = VPX_CBR;
  cfg.rc_target_bitrate = kBitrateKbps;
  cfg.rc_dropframe_thresh = 0;
  cfg.kf_mode = VPX_KF_AUTO;
  cfg.kf_min_dist = 0;
  cfg.kf_max_dist = frames_per_second * kKeyFrameSeconds;
  cfg.g_threads = 2;
  auto codec = std::make_unique<Codec>();
  if (vpx_codec_enc_init(&codec->ctx, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    return std::unexpected(std::string("vp8 encoder could not start"));
  }
  vpx_codec_control(&codec->ctx, VP8E_SET_CPUUSED, 16);
  vpx_codec_control(&codec->ctx, VP8E_SET_SCREEN_CONTENT_MODE, 1);
  return std::unique_ptr<Vp8Encoder>(new Vp8Encoder(std::move(codec), width, height));
}

TextResult<std::vector<std::uint8_t>> Vp8Encoder::encode(const I420Frame& frame) {
  if (frame.width != width_ || frame.height != height_) return std::unexpected(std::string("frame size changed"));
  vpx_image_t image{};
  // libvpx only reads the planes; its wrapper takes them as writable pointers.
  vpx_img_wrap(&image, VPX_IMG_FMT_I420, width_, height_, 1, const_cast<std::uint8_t*>(frame.y.data()));
  image.planes[VPX_PLANE_Y] = const_cast<std::uint8_t*>(frame.y.data());
  image.planes[VPX_PLANE_U] = const_cast<std::uint8_t*>(frame.u.data());
  image.planes[VPX_PLANE_V] = const_cast<std::uint8_t*>(frame.v.data());
  image.stride[VPX_PLANE_Y] = static_cast<int>(width_);
  image.stride[VPX_PLANE_U] = static_cast<int>(frame.chroma_width());
  image.stride[VPX_PLANE_V] = static_cast<int>(frame.chroma_width());
  if (vpx_codec_encode(&codec_->ctx, &image, next_pts_++, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
    return std::unexpected(fmt::format("vp8 encoding failed: {}", vpx_codec_error(&codec_->ctx)));
  }
  std::vector<std::uint8_t> out;
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec_->ctx, &iter)) {
    if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    const auto* bytes = static_cast<const std::uint8_t*>(packet->data.frame.buf);
    out.insert(out.end(), bytes, bytes + packet->data.frame.sz);
  }
  if (out.empty()) return std::unexpected(std::string("vp8 encoder gave no frame"));
  return out;
}

}  // namespace korvallin::call_engine
