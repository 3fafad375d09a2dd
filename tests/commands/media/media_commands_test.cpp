// Uploads and the media cache through the host's setup against the fake server: what is fetched,
// what is refused, what lands in the cache, and the one renewal of an upload.
#include <fstream>
#include <set>

#include "commands/staged_uploads.hpp"
#include "core/encoding/base64.hpp"
#include "command_host.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

std::vector<std::uint8_t> some_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 31 + i / 256) & 0xFF);
  return out;
}

class MediaCommandsTest : public CommandHostTest {
 protected:
  void SetUp() override {
    CommandHostTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    login();
  }

  // The server-relative URL of a new upload.
  std::string upload(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const auto reply = ok("upload_file", {{"bytes", bytes}, {"filename", name}});
    const std::string url = reply.value("url", "");
    return url.substr(server().url().size());
  }

  fs::path cache_dir() const { return data_dir() / "media_cache"; }
  std::set<std::string> cache_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache_dir())) names.insert(entry.path().filename().string());
    return names;
  }
  // The bytes of the file a download answer names.
  static std::vector<std::uint8_t> file_of(const json& answer) {
    std::ifstream in(answer.value("path", ""), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::size_t file_gets() { return server().requests("/uploads").size(); }
  static void clear_log() { server().control(api::HttpMethod::del, "requests"); }
  static void script(const std::string& path, json spec) {
    spec["path"] = path;
    server().post("fail", spec);
  }
};

TEST_F(MediaCommandsTest, ADownloadIsFetchedOnceWithoutCredentialsAndSharedByEveryFormOfItsUrl) {
  const auto bytes = some_bytes(70000);
  const auto path = upload(bytes, "photo.png");
  clear_log();
  // The answer names the cached file and its type; the content never travels as an array of numbers.
  const auto first = ok("download_media", {{"url", path}});
  EXPECT_EQ(first, (json{{"mime", "image/png"}, {"path", first["path"]}}));
  EXPECT_EQ(file_of(first), bytes);
  const auto gets = server().requests("/uploads");
  ASSERT_EQ(gets.size(), 1u);
  for (const char* header : {"authorization", "user-agent", "x-client-platform"}) {
    EXPECT_FALSE(gets[0]["headers"].contains(header)) << header;
  }
  const auto port = server().url().substr(server().url().rfind(':'));
  const std::string local = ok("media_local_path", {{"url", path}});
  EXPECT_EQ(first["path"], local);
  for (const auto& form : {server().url() + path, "http://localhost" + port + path + "#frag", "  " + path + " "}) {
    EXPECT_EQ(ok("media_local_path", {{"url", form}}), local) << form;
  }
  EXPECT_EQ(file_gets(), 1u);
  EXPECT_EQ(fs::path(local).parent_path(), cache_dir());
  std::ifstream in(local, std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
  EXPECT_EQ(fs::status(local).permissions() & fs::perms::others_all, fs::perms::none);

  // A file emptied by hand counts as absent.
  std::ofstream(local, std::ios::trunc).close();
  EXPECT_EQ(file_of(ok("download_media", {{"url", path}})), bytes);
  EXPECT_EQ(file_gets(), 2u);
}

TEST_F(MediaCommandsTest, RefusedAnswersWriteNothing) {
  const auto path = upload(some_bytes(100), "clip.png");
  struct Case { const char* name; json spec; std::string want; };
  const Case cases[] = {
      {"404", {{"status", 404}}, "api 404 media_download_failed"},
      {"no reason phrase", {{"status", 599}}, "api 599 media_download_failed"},
      {"html with a charset", {{"status", 200}, {"body", "GIF89a"}, {"content_type", "text/html; charset=utf-8"}},
       "other media server returned an error page"},
      {"json", {{"status", 200}, {"body", "[1]"}, {"content_type", "application/json"}},
       "other media server returned an error page"},
      {"upper-case html type, doctype body", {{"status", 200}, {"body", "<!DOCTYPE html>"}, {"content_type", "TEXT/HTML"}},
       "other media server returned invalid content"},
      {"an object", {{"status", 200}, {"body", "{\"error\":1}"}, {"content_type", "image/png"}},
       "other media server returned invalid content"},
      {"empty", {{"status", 200}, {"body", ""}, {"content_type", "image/png"}}, "other media response is empty"},
      {"cut half-way", {{"mode", "truncate"}}, "network"},
      {"dropped", {{"mode", "drop"}}, "network"},
      {"eleven redirects", {{"mode", "redirect"}, {"hops", 11}}, "network"},
      {"a redirect to a file", {{"mode", "redirect"}, {"location", "file:///etc/passwd"}}, "network"},
      {"a redirect to ftp", {{"mode", "redirect"}, {"location", "ftp://127.0.0.1/uploads/x.png"}}, "network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script(path, c.spec);
    const auto answer = call("download_media", {{"url", path}});
    EXPECT_FALSE(answer.ok);
    const auto& e = answer.value;
    const std::string kind = e.value("kind", "");
    EXPECT_EQ(kind == "api" ? "api " + std::to_string(e.value("status", 0)) + " " + e.value("code", "")
              : kind == "other" ? "other " + e.value("message", "") : kind, c.want);
    EXPECT_TRUE(cache_files().empty());
  }
  script(path, {{"status", 404}});
  EXPECT_EQ(call("download_media", {{"url", path}}).value["message"], "Not Found");
}

TEST_F(MediaCommandsTest, AnswersThatPassTheChecks) {
  const auto path = upload(some_bytes(100), "shot.png");
  struct Case { const char* name; json spec; std::string body; std::string mime; };
  const Case cases[] = {
      {"upper-case html type, upper-case html body", {{"status", 200}, {"body", "<HTML>x"}, {"content_type", "TEXT/HTML"}},
       "<HTML>x", "TEXT/HTML"},
      {"lower-case doctype", {{"status", 200}, {"body", "<!doctype x"}, {"content_type", "image/png"}}, "<!doctype x",
       "image/png"},
      {"a JSON array", {{"status", 200}, {"body", "[1,2]"}, {"content_type", "image/png; q=1"}}, "[1,2]", "image/png"},
      {"a type the file name does not suggest", {{"status", 200}, {"body", "GIF89a"}, {"content_type", "image/gif"}},
       "GIF89a", "image/gif"},
      {"a type with a byte over 0x7E",
       {{"mode", "raw"}, {"raw", "HTTP/1.1 200 OK\r\nContent-Type: image/g\xC3\xAF" "f\r\nContent-Length: 3\r\n\r\nabc"}},
       "abc", "image/png"},
      {"three redirects", {{"mode", "redirect"}, {"hops", 3}}, "", "image/png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& f : cache_files()) fs::remove(cache_dir() / f);
    script(path, c.spec);
    const auto answer = ok("download_media", {{"url", path}});
    if (!c.body.empty()) {
      EXPECT_EQ(file_of(answer), std::vector<std::uint8_t>(c.body.begin(), c.body.end()));
    }
    EXPECT_EQ(answer["mime"], c.mime);
    // A hit names the type by the file's extension.
    EXPECT_EQ(ok("download_media", {{"url", path}})["mime"], "image/png");
  }
}

TEST_F(MediaCommandsTest, UrlsOutsideTheServersUploadsAreNeverFetched) {
  clear_log();
  for (const std::string& url : std::vector<std::string>{"https://evil.example/uploads/a.png", "/uploads/../api/v1/users/me",
                                "/uploads/%2e%2e/api/v1/users/me", "/uploads/a\\..\\..\\x", "uploads/a.png",
                                server().url() + "/api/v1/users/me", "http://[::2]/uploads/a.png"}) {
    EXPECT_EQ(error_of("media_local_path", {{"url", url}}), "other media url is not allowed") << url;
  }
  EXPECT_EQ(error_of("download_media", {{"url", " \t "}}), "other empty media url");
  EXPECT_EQ(file_gets(), 0u);
  EXPECT_TRUE(server().requests("/api/v1/users/me").empty());
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(MediaCommandsTest, AnUploadIsRenewedOnceAndOtherwiseAnsweredAsItCame) {
  const auto bytes = some_bytes(5000);
  fail_next("/uploads", {{"status", 401}});
  clear_log();
  EXPECT_EQ(ok("upload_file", {{"bytes", bytes}, {"filename", "a.bin"}})["size"], 5000);
  const auto posts = server().requests("/api/v1/uploads");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["body"], posts[1]["body"]);
  EXPECT_NE(posts[0]["headers"]["authorization"], nullptr);

  for (int status : {413, 500}) {
    fail_next("/uploads", {{"status", status}});
    clear_log();
    EXPECT_EQ(error_of("upload_file", {{"bytes", bytes}, {"filename", "a.bin"}}), "api " + std::to_string(status) + " injected");
    EXPECT_EQ(server().requests("/api/v1/uploads").size(), 1u);
  }
  fail_next("/uploads", {{"status", 200}, {"body", ""}});
  EXPECT_EQ(ok("upload_file", {{"bytes", bytes}, {"filename", "a.bin"}}), json());
  EXPECT_EQ(ok("upload_file", {{"bytes", json::array()}, {"filename", "empty.txt"}})["size"], 0);

  ASSERT_TRUE(call("logout").ok);
  clear_log();
  EXPECT_EQ(error_of("upload_file", {{"bytes", bytes}, {"filename", "a.bin"}}), "unauthenticated");
  EXPECT_TRUE(server().requests("/api/v1/uploads").empty());
}

TEST_F(MediaCommandsTest, AStagedFileIsUploadedWhole) {
  const auto bytes = some_bytes(300001);
  const std::size_t piece = 100000;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const auto end = std::min(bytes.size(), at + piece);
    const auto data = encoding::base64_encode(std::span(bytes).subspan(at, end - at));
    EXPECT_EQ(ok("upload_file_piece", {{"uploadId", "u1"}, {"offset", at}, {"data", data}})["received"], end);
  }
  const auto reply = ok("upload_file_staged", {{"uploadId", "u1"}, {"filename", "big.bin"}});
  const std::string url = reply["url"];
  EXPECT_EQ(file_of(ok("download_media", {{"url", url.substr(server().url().size())}})), bytes);
  EXPECT_EQ(error_of("upload_file_staged", {{"uploadId", "u1"}, {"filename", "big.bin"}}),
            "other no upload is staged under this id");

  // A piece out of order, or one that is not base64, drops what was held.
  ok("upload_file_piece", {{"uploadId", "u2"}, {"offset", 0}, {"data", "AAAA"}});
  EXPECT_FALSE(call("upload_file_piece", {{"uploadId", "u2"}, {"offset", 5}, {"data", "AAAA"}}).ok);
  EXPECT_FALSE(call("upload_file_staged", {{"uploadId", "u2"}, {"filename", "x"}}).ok);
  EXPECT_FALSE(call("upload_file_piece", {{"uploadId", "u3"}, {"offset", 0}, {"data", "@@"}}).ok);
  EXPECT_FALSE(call("upload_file_piece", {{"uploadId", "u3"}, {"offset", -1}, {"data", "AAAA"}}).ok);
}

TEST(StagedUploadsTest, BoundedInSizeCountAndTime) {
  commands::StagedUploads staged;
  const std::vector<std::uint8_t> mib(std::size_t{1} << 20, 7);
  for (std::size_t i = 0; i < 50; ++i) ASSERT_TRUE(staged.append("big", i * mib.size(), mib).has_value());
  EXPECT_FALSE(staged.append("big", 50 * mib.size(), std::vector<std::uint8_t>(1)).has_value());
  EXPECT_FALSE(staged.take("big").has_value());  // dropped with the refusal

  const auto t0 = commands::StagedUploads::Clock::now();
  for (const char* id : {"a", "b", "c", "d"}) ASSERT_TRUE(staged.append(id, 0, mib, t0).has_value());
  EXPECT_FALSE(staged.append("e", 0, mib, t0).has_value());
  // Files left idle make room.
  EXPECT_TRUE(staged.append("e", 0, mib, t0 + std::chrono::minutes(6)).has_value());
  EXPECT_FALSE(staged.take("a").has_value());
  EXPECT_EQ(staged.take("e").value().size(), mib.size());
}

}  // namespace
}  // namespace korvallin::testing
