// Media-cache files served to the page: confinement to the cache and byte ranges.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/media_files.hpp"

namespace korvallin::shell {
namespace {

namespace fs = std::filesystem;

std::string encode(const fs::path& p) {
  std::string out;
  for (const unsigned char c : p.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string header(const HttpResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return "";
}

class MediaFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("media-test-" + std::to_string(::getpid()));
    root_ = data_ / "media_cache";
    fs::create_directories(root_ / "avatars" / "deep");
    write(root_ / "photo.jpg", "0123456789");
    write(root_ / "avatars" / "deep" / "a b%.png", "png!");
    write(data_ / "cache.db", "secret");
    fs::create_symlink(data_ / "cache.db", root_ / "escape.jpg");
    fs::create_symlink(root_ / "photo.jpg", root_ / "alias.jpg");
  }
  void TearDown() override { fs::remove_all(data_); }

  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  HttpResponse get(const fs::path& p, std::optional<std::string_view> range = std::nullopt) const {
    return serve_media_file(root_, encode(p), range);
  }

  fs::path data_;
  fs::path root_;
};

TEST_F(MediaFilesTest, ServesFilesInTheCacheAndBelowIt) {
  const auto direct = get(root_ / "photo.jpg");
  EXPECT_EQ(direct.status, 200);
  EXPECT_EQ(direct.body, "0123456789");
  EXPECT_EQ(header(direct, "Content-Type"), "image/jpeg");
  EXPECT_EQ(header(direct, "Content-Security-Policy"), "sandbox");

  const auto nested = get(root_ / "avatars" / "deep" / "a b%.png");
  EXPECT_EQ(nested.status, 200);
  EXPECT_EQ(nested.body, "png!");
  // A link that stays inside the cache is fine.
  EXPECT_EQ(get(root_ / "alias.jpg").body, "0123456789");
}

TEST_F(MediaFilesTest, RefusesEverythingOutsideTheCache) {
  struct Case {
    const char* name;
    std::string encoded;
    int status;
  };
  const Case cases[] = {
      {"file beside the cache", encode(data_ / "cache.db"), 403},
      {"dot-dot out of the cache", encode(root_) + "%2F..%2Fcache.db", 403},
      {"symlink leading out", encode(root_ / "escape.jpg"), 403},
      {"relative path", "photo.jpg", 403},
      {"the cache directory itself", encode(root_), 403},
      {"a directory inside", encode(root_ / "avatars"), 404},
      {"missing file", encode(root_ / "nope.jpg"), 404},
      {"malformed escape", encode(root_) + "%2Fphoto.jp%G0", 400},
      {"truncated escape", encode(root_ / "photo.jpg") + "%2", 400},
      {"NUL byte", encode(root_ / "photo.jpg") + "%00.png", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = serve_media_file(root_, c.encoded, std::nullopt);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
  }
}

TEST_F(MediaFilesTest, AnswersByteRanges) {
  struct Case {
    const char* range;
    int status;
    std::string body;
    std::string content_range;
  };
  const Case cases[] = {
      {"bytes=2-4", 206, "234", "bytes 2-4/10"}, {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},  {"bytes=8-100", 206, "89", "bytes 8-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},      {"bytes=-0", 416, "", "bytes */10"},
      {"bytes=5-2", 200, "0123456789", ""},      {"items=1-2", 200, "0123456789", ""},
      {"bytes=0-1,4-5", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const auto r = get(root_ / "photo.jpg", c.range);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(header(r, "Content-Range"), c.content_range);
  }
}

// A 256 MiB video is never read into one answer, whatever the page asks for.
TEST_F(MediaFilesTest, LargeFilesAreAnsweredOneChunkAtATime) {
  const auto video = root_ / "video.mp4";
  std::ofstream(video).close();
  fs::resize_file(video, 256ull * 1024 * 1024);
  const auto size = std::to_string(256ull * 1024 * 1024);
  const auto last = std::to_string(kMaxMediaChunk - 1);
  for (const std::optional<std::string_view> range :
       {std::optional<std::string_view>(), std::optional<std::string_view>("bytes=0-"),
        std::optional<std::string_view>("bytes=0-1,5-6")}) {
    SCOPED_TRACE(range.value_or("no range"));
    const auto r = get(video, range);
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body.size(), kMaxMediaChunk);
    EXPECT_EQ(header(r, "Content-Range"), "bytes 0-" + last + "/" + size);
  }
}

TEST(ByteRange, OpenEndedRangesAreCutToOneChunk) {
  const auto range = parse_byte_range("bytes=0-", 10 * kMaxMediaChunk);
  ASSERT_TRUE(std::holds_alternative<ByteRange>(range));
  EXPECT_EQ(std::get<ByteRange>(range).last, kMaxMediaChunk - 1);
}

}  // namespace
}  // namespace korvallin::shell
