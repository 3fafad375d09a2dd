#include <gtest/gtest.h>

#include "core/capture/capture_sources.hpp"
#include "core/capture/jpeg_probe.hpp"
#include "core/capture/screen_capture.hpp"

namespace korvallin::capture {
namespace {

using testing::close_colour;
using testing::decode_jpeg_data_url;

Image solid(std::uint32_t w, std::uint32_t h, PixelLayout layout, std::array<std::uint8_t, 4> pixel) {
  Image image{.width = w, .height = h, .layout = layout, .pixels = {}};
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
  return image;
}

// Monitors as a platform reports them; windows cannot be listed; one monitor cannot be captured.
class ScriptedBackend final : public CaptureBackend {
 public:
  std::vector<MonitorInfo> monitor_list;
  std::string uncapturable;

  TextResult<std::vector<MonitorInfo>> monitors() override { return monitor_list; }
  TextResult<std::vector<WindowInfo>> windows() override { return std::unexpected(std::string("no client list")); }
  TextResult<Image> capture(const MonitorInfo& m) override {
    if (m.name == uncapturable) return std::unexpected(std::string("refused"));
    return solid(m.width, m.height, PixelLayout::rgbx, {0, 0, 255, 0});
  }
  TextResult<Image> capture(const WindowInfo&) override { return std::unexpected(std::string("unused")); }
};

TEST(CaptureListingTest, MonitorPositionsCountSkippedMonitorsAndBlankNamesGetNumbers) {
  ScriptedBackend backend;
  backend.monitor_list = {{.name = "thin", .width = 40, .height = 2000},
                          {.name = " \t", .width = 1920, .height = 1080},
                          {.name = "  Left  ", .width = 64, .height = 64},
                          {.name = "broken", .width = 800, .height = 600},
                          {.name = "low", .width = 800, .height = 63}};
  backend.uncapturable = "broken";
  auto encoder = ThumbnailEncoder::create();
  ASSERT_TRUE(encoder);
  const auto sources = list_capture_sources(backend, *encoder);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].id, "screen:1:0");
  EXPECT_EQ(sources[0].title, "Монитор 2");
  EXPECT_EQ(sources[0].app_name, "Весь экран");
  EXPECT_EQ(sources[0].width, 1920u);
  EXPECT_TRUE(close_colour(decode_jpeg_data_url(sources[0].thumbnail)->centre(), 0x0000ff));
  EXPECT_EQ(sources[1].id, "screen:2:0");
  EXPECT_EQ(sources[1].title, "Left");
  EXPECT_EQ(sources[2].id, "screen:3:0");
  EXPECT_EQ(sources[2].thumbnail, "");
}

TEST(CaptureListingTest, NothingToListIsAnEmptyList) {
  ScriptedBackend backend;
  auto encoder = ThumbnailEncoder::create();
  ASSERT_TRUE(encoder);
  EXPECT_TRUE(list_capture_sources(backend, *encoder).empty());
}

TEST(ThumbnailTest, SizesFitInsideTheBoxWithoutEnlarging) {
  struct Case { std::uint32_t w, h; Size want; };
  const Case cases[] = {{1920, 1080, {320, 180}}, {1280, 1024, {225, 180}}, {1080, 1920, {101, 180}},
                        {800, 600, {240, 180}},   {100, 50, {100, 50}},     {3000, 10, {320, 1}},
                        {1280, 800, {288, 180}},  {1, 100000, {1, 180}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(thumbnail_size(c.w, c.h), c.want);
  }
}

TEST(ThumbnailTest, EncodesEitherPixelOrderAsJpegDataUrls) {
  auto encoder = ThumbnailEncoder::create();
  ASSERT_TRUE(encoder);
  auto bgr = encoder->data_url(solid(640, 360, PixelLayout::bgrx, {0x10, 0x80, 0xf0, 0}));
  ASSERT_TRUE(bgr) << bgr.error();
  auto bgr_image = decode_jpeg_data_url(*bgr);
  ASSERT_TRUE(bgr_image);
  EXPECT_EQ(bgr_image->width, 320);
  EXPECT_TRUE(close_colour(bgr_image->centre(), 0xf08010)) << std::hex << bgr_image->centre();

  auto small = encoder->data_url(solid(30, 20, PixelLayout::rgbx, {0xf0, 0x80, 0x10, 0}));
  ASSERT_TRUE(small);
  auto small_image = decode_jpeg_data_url(*small);
  ASSERT_TRUE(small_image);
  EXPECT_EQ(small_image->width, 30);
  EXPECT_EQ(small_image->height, 20);
  EXPECT_TRUE(close_colour(small_image->centre(), 0xf08010));
}

TEST(ThumbnailTest, AnImageWithoutPixelsIsTheEmptyText) {
  auto empty = thumbnail_data_url(Image{.width = 0, .height = 600, .layout = PixelLayout::rgbx, .pixels = {}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_FALSE(thumbnail_data_url(Image{.width = 10, .height = 10, .layout = PixelLayout::rgbx, .pixels = {1, 2}}));
}

TEST(SourceIdTest, ParsesScreensAndWindowsAndNamesEachFault) {
  struct Case { const char* text; std::variant<SourceId, std::string> want; };
  const Case cases[] = {
      {"screen:0:0", SourceId{ScreenSource{0}}},
      {" \tscreen:2:0\n", SourceId{ScreenSource{2}}},
      {"screen:+7", SourceId{ScreenSource{7}}},
      {"screen:18446744073709551615:0", SourceId{ScreenSource{18446744073709551615ULL}}},
      {"window:4294967295:0:extra", SourceId{WindowSource{4294967295U}}},
      {"screen", std::string("invalid capture source id")},
      {"", std::string("invalid capture source id")},
      {"screen::0", std::string("invalid screen index")},
      {"screen:-1:0", std::string("invalid screen index")},
      {"screen:x:0", std::string("invalid screen index")},
      {"screen:++1:0", std::string("invalid screen index")},
      {"screen:18446744073709551616:0", std::string("invalid screen index")},
      {"window:-1:0", std::string("invalid window id")},
      {"window:4294967296:0", std::string("invalid window id")},
      {"window: 5:0", std::string("invalid window id")},
      {"tab:1:0", std::string("unknown capture source kind")},
      {"Screen:1:0", std::string("unknown capture source kind")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parse_source_id(c.text);
    if (const auto* id = std::get_if<SourceId>(&c.want)) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *id);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), std::get<std::string>(c.want));
    }
  }
}

TEST(SourceIdTest, RatesAreClampedToOneToSixtyFramesASecond) {
  struct Case { std::uint32_t fps; int ms; };
  const Case cases[] = {{0, 1000}, {1, 1000}, {7, 142}, {30, 33}, {60, 16}, {120, 16}, {4294967295U, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    EXPECT_EQ(frame_period(c.fps).count(), c.ms);
  }
}

}  // namespace
}  // namespace korvallin::capture
