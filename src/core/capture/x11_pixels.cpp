#include "core/capture/x11_pixels.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <xcb/shm.h>

#include "core/capture/x11_handles.hpp"

namespace korvallin::capture::x11 {
namespace {

constexpr std::uint32_t kAllPlanes = ~0u;

// An attached segment, detached from the server and from us when dropped. It is marked for
// removal as soon as both sides are attached, so it cannot outlive the process.
class SharedSegment {
 public:
  static std::optional<SharedSegment> attach(xcb_connection_t* c, std::size_t size) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return std::nullopt;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return std::nullopt;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
    shmctl(id, IPC_RMID, nullptr);
    SharedSegment segment(c, seg, addr, size, error == nullptr);
    if (error) return std::nullopt;
    return segment;
  }

  SharedSegment(SharedSegment&& other) noexcept
      : c_(other.c_), seg_(other.seg_), addr_(std::exchange(other.addr_, nullptr)), size_(other.size_),
        server_attached_(std::exchange(other.server_attached_, false)) {}
  SharedSegment& operator=(SharedSegment&&) = delete;
  ~SharedSegment() {
    if (server_attached_) xcb_shm_detach(c_, seg_);
    if (addr_ != nullptr) shmdt(addr_);
  }

  xcb_shm_seg_t id() const { return seg_; }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(addr_); }
  std::size_t size() const { return size_; }

 private:
  SharedSegment(xcb_connection_t* c, xcb_shm_seg_t seg, void* addr, std::size_t size, bool attached)
      : c_(c), seg_(seg), addr_(addr), size_(size), server_attached_(attached) {}

  xcb_connection_t* c_;
  xcb_shm_seg_t seg_;
  void* addr_;
  std::size_t size_;
  bool server_attached_;
};

const xcb_visualtype_t* find_visual(const xcb_screen_t& screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen.root_visual) return visuals.data;
    }
  }
  return nullptr;
}

std::uint8_t bits_per_pixel(xcb_connection_t* c, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  }
  return 0;
}

// The memory order of the server's pixels, when it is one we can read.
std::optional<PixelLayout> pixel_layout(xcb_connection_t* c, const xcb_screen_t& screen) {
  const xcb_visualtype_t* visual = find_visual(screen);
  if (visual == nullptr || bits_per_pixel(c, screen.root_depth) != 32) return std::nullopt;
  if (xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::nullopt;
  if (visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff) {
    return PixelLayout::bgrx;
  }
  if (visual->red_mask == 0xff && visual->green_mask == 0xff00 && visual->blue_mask == 0xff0000) {
    return PixelLayout::rgbx;
  }
  return std::nullopt;
}

bool server_shares_memory(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (ext == nullptr || ext->present == 0) return false;
  return wait_reply<xcb_shm_query_version_reply_t>(c, xcb_shm_query_version(c), xcb_shm_query_version_reply) !=
         nullptr;
}

Image image_from(const std::uint8_t* data, std::size_t length, const Rect& area, PixelLayout layout) {
  Image image{.width = area.width, .height = area.height, .layout = layout, .pixels = {}};
  const std::size_t wanted = std::size_t{area.width} * area.height * 4;
  image.pixels.assign(data, data + std::min(wanted, length));
  image.pixels.resize(wanted);
  return image;
}

}  // namespace

struct PixelGrabber::Impl {
  xcb_connection_t* c;
  std::optional<PixelLayout> layout;
  bool try_shm;
  std::optional<SharedSegment> segment;

  // A segment of at least `size` bytes; false when shared memory cannot be used at all.
  bool ensure_segment(std::size_t size) {
    if (!try_shm) return false;
    if (segment && segment->size() >= size) return true;
    segment.reset();
    auto attached = SharedSegment::attach(c, size);
    // A remote server or a refused segment: GetImage from now on.
    if (!attached) {
      try_shm = false;
      return false;
    }
    segment.emplace(std::move(*attached));
    return true;
  }

  std::optional<Image> grab_shared(xcb_drawable_t drawable, const Rect& area, PixelLayout px) {
    const std::size_t size = std::size_t{area.width} * area.height * 4;
    if (!ensure_segment(size)) return std::nullopt;
    auto reply = wait_reply<xcb_shm_get_image_reply_t>(
        c,
        xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                          static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height), kAllPlanes,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id(), 0),
        xcb_shm_get_image_reply);
    if (!reply) return std::nullopt;
    return image_from(segment->data(), std::min<std::size_t>(reply->size, size), area, px);
  }

  TextResult<Image> grab_plain(xcb_drawable_t drawable, const Rect& area, PixelLayout px) {
    auto reply = wait_reply<xcb_get_image_reply_t>(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(area.x),
                      static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                      static_cast<std::uint16_t>(area.height), kAllPlanes),
        xcb_get_image_reply);
    if (!reply) return std::unexpected(std::string("the X server refused to read the image"));
    return image_from(xcb_get_image_data(reply.get()), static_cast<std::size_t>(xcb_get_image_data_length(reply.get())),
                      area, px);
  }
};

PixelGrabber::PixelGrabber(xcb_connection_t* connection, const xcb_screen_t& screen)
    : impl_(std::make_unique<Impl>(Impl{connection, pixel_layout(connection, screen),
                                        server_shares_memory(connection), std::nullopt})) {}

PixelGrabber::~PixelGrabber() = default;

bool PixelGrabber::uses_shared_memory() const { return impl_->try_shm; }

TextResult<Image> PixelGrabber::grab(xcb_drawable_t drawable, const Rect& area) {
  if (!impl_->layout) return std::unexpected(std::string("unsupported X11 pixel format"));
  if (area.width == 0 || area.height == 0 || area.width > 0xffff || area.height > 0xffff) {
    return std::unexpected(fmt::format("cannot capture an area of {}x{}", area.width, area.height));
  }
  if (auto shared = impl_->grab_shared(drawable, area, *impl_->layout)) return std::move(*shared);
  return impl_->grab_plain(drawable, area, *impl_->layout);
}

}  // namespace korvallin::capture::x11
