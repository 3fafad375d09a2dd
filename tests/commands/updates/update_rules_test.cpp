// The pure rules of the self-update: sizes from headers, progress, file names, URLs, statuses,
// and which versions count as newer.
#include <gtest/gtest.h>

#include "core/updates/installer_files.hpp"
#include "core/updates/installer_version.hpp"
#include "core/updates/progress.hpp"
#include "core/updates/size_headers.hpp"
#include "core/updates/status_text.hpp"
#include "core/updates/update_check.hpp"

namespace korvallin::updates {
namespace {

TEST(UpdateRules, SizeTextIsOptionalPlusAndDigitsOfVisibleAscii) {
  const struct {
    std::string text;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {"2000000", 2000000}, {"+2000000", 2000000}, {" 2000000", std::nullopt}, {"-5", std::nullopt},
      {"", std::nullopt},   {"+", std::nullopt},   {"12a", std::nullopt},     {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},      {"2000000\xc2\xa0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_size_text(c.text), c.size) << c.text;

  api::HttpReply reply;
  reply.headers = {{"x-apk-size-bytes", "999999"}, {"Content-Range", "bytes 0-0/73400320"}};
  EXPECT_EQ(update_size_header(reply), std::nullopt) << "under the minimum";
  EXPECT_EQ(content_range_total(reply), 73400320u);
  reply.headers = {{"X-Apk-Size-Bytes", "1000000"}, {"Content-Range", "bytes 0-0/*"}};
  EXPECT_EQ(update_size_header(reply), 1000000u);
  EXPECT_EQ(content_range_total(reply), std::nullopt);
}

TEST(UpdateRules, VersionsOrderAsReleasesDo) {
  const struct {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"1.2.10", "1.2.9", 1},        {"1.2", "1.2.0", 0},          {"0.0.79", "0.0.80", -1},
      {"2.0.0-rc.1", "2.0.0", -1},   {"2.0.0-rc.2", "2.0.0-rc.10", -1}, {"2.0.0-alpha", "2.0.0-1", 1},
      {"2.0.0-rc", "2.0.0-rc.1", -1}, {"1.0.0+build.7", "1.0.0", 0}, {"10.0.0", "9.99.99", 1},
      {"demo", "0.0.1", std::nullopt}, {"1..2", "1.2", std::nullopt}, {"", "1", std::nullopt},
      {"1.2.3-", "1.2.3", std::nullopt}, {"v1.2", "1.2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;

  EXPECT_TRUE(require_newer("0.0.80", "0.0.79").has_value());
  EXPECT_EQ(require_newer("0.0.79", "0.0.79").error().display(),
            "Обновление 0.0.79 не новее установленной версии 0.0.79: обновление отменено.");
  EXPECT_EQ(require_installable(std::nullopt, std::nullopt, "0.0.79").error().display(),
            "Установщик не указывает свою версию: обновление отменено.");
  EXPECT_EQ(require_installable("9.0.0", "9.0.1", "0.0.79").error().display(),
            "Версия установщика 9.0.0 не совпадает с предложенной 9.0.1: обновление отменено.");
  EXPECT_TRUE(require_installable("9.0.0", std::nullopt, "0.0.79").has_value());
}

TEST(UpdateRules, ProgressPercentAndTotal) {
  const struct {
    std::uint64_t loaded, total, shown_total, percent;
  } cases[] = {
      {500000, 1000000, 1000000, 50}, {1200000, 1000000, 1200000, 100}, {0, 0, 0, 0},
      {1, 0, 1, 1},                   {UINT64_MAX, 1000, UINT64_MAX, 100}, {999, 1000, 1000, 99},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_progress(c.loaded, c.total),
              (nlohmann::json{{"loaded", c.loaded}, {"total", c.shown_total}, {"percent", c.percent}}))
        << c.loaded << " of " << c.total;
  }
}

TEST(UpdateRules, FileNamesUrlsStatusesAndTheCheckPath) {
  EXPECT_EQ(installer_file_name("1.4.0 beta"), "korvallin-update-1.4.0_beta.run");
  EXPECT_EQ(installer_file_name("2.0/rc"), "korvallin-update-2.0_rc.run");
  EXPECT_EQ(installer_file_name("1.0-é_x"), "korvallin-update-1.0-__x.run");
  EXPECT_EQ(installer_file_name("../.."), "korvallin-update-.._...run");
  EXPECT_EQ(installer_file_name(""), "korvallin-update-0.2.56.run");
  EXPECT_EQ(installer_file_name(std::nullopt), "korvallin-update-0.2.56.run");

  EXPECT_EQ(resolve_download_url("http://h:1//", "files/a.run"), "http://h:1/files/a.run");
  EXPECT_EQ(resolve_download_url("http://h:1", "/files/a.run"), "http://h:1/files/a.run");
  EXPECT_EQ(resolve_download_url("http://h:1", "https://cdn/a.run"), "https://cdn/a.run");
  EXPECT_EQ(resolve_download_url("http://h:1", "HTTPS://cdn/a.run"), "http://h:1/HTTPS://cdn/a.run");

  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");

  EXPECT_EQ(update_check_path("1.2.3+build"), "/app/update?version=1.2.3%2Bbuild&platform=desktop");
}

}  // namespace
}  // namespace korvallin::updates
