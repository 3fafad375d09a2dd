// The self-update commands on a real dispatcher against the fake server: the update check,
// downloads through every installer fault, and the start of signed installers.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "commands/updates.hpp"
#include "core/updates/installer_check.hpp"
#include "core/updates/installer_download.hpp"
#include "core/updates/signing_seed.hpp"
#include "diagnostics/commands_fixture.hpp"
#include "server_fixture.hpp"

namespace korvallin::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kInstallerPath = "/uploads/installer/korvallin-update-1.2.0.run";

class UpdatesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    client_ = make_client();
    commands::register_updates(harness_.dispatcher(), *client_,
                               {.updates_folder = folder(),
                                .progress = [this](const json& p) { record(events_, p); },
                                .pause = [this](std::chrono::milliseconds wait) -> boost::asio::awaitable<void> {
                                  record(pauses_, wait.count());
                                  co_return;
                                }});
  }

  fs::path folder() const { return dir_.path() / "cache" / "updates"; }

  template <class T, class V>
  void record(std::vector<T>& list, V value) {
    std::lock_guard guard(mu_);
    list.push_back(value);
  }

  json installer(json spec) { return server().post("installer", spec); }

  Answer download(json args = json::object()) {
    if (!args.contains("url")) args["url"] = kInstallerPath;
    if (!args.contains("packageVersion")) args["packageVersion"] = "1.2.0";
    return harness_.call("download_update", args);
  }

  std::vector<json> gets() const {
    std::vector<json> out;
    for (auto& r : server().requests(kInstallerPath)) {
      if (r["method"] == "GET" && !r["headers"].contains("range")) out.push_back(r);
    }
    return out;
  }

  fs::path target(const std::string& version = "1.2.0") const {
    return folder() / ("korvallin-update-" + version + ".run");
  }

  // The folder holds nothing but what a test put there itself.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  std::mutex mu_;
  std::vector<json> events_;
  std::vector<long> pauses_;
  std::shared_ptr<api::ApiClient> client_;
  CommandHarness harness_;
};

TEST_F(UpdatesTest, CheckUpdatePassesTheAnswerThroughWithOrWithoutAUser) {
  installer({{"size", 3000000}});
  const Answer anonymous = harness_.call("check_update");
  ASSERT_TRUE(anonymous.ok) << anonymous.value;
  EXPECT_EQ(anonymous.value["url"], kInstallerPath);
  EXPECT_EQ(anonymous.value["current_version"], KORVALLIN_VERSION);

  sign_in(*client_);
  EXPECT_EQ(harness_.call("check_update").value, anonymous.value);
  for (const auto& r : server().requests("/api/v1/app/update")) {
    EXPECT_EQ(r["params"], (json{{"version", KORVALLIN_VERSION}, {"platform", "desktop"}}));
    EXPECT_FALSE(r["headers"].contains("authorization")) << "the check never carries a token";
  }

  fail_next("/app/update", {{"status", 503}});
  const Answer refused = harness_.call("check_update");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["kind"], "api");
  EXPECT_EQ(refused.value["status"], 503);
}

TEST_F(UpdatesTest, ACompleteDownloadIsAnsweredWithItsProgressInOrder) {
  installer({{"size", 3000000}});
  const Answer done = download({{"expectedSize", 3000000}});
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_EQ(done.value, (json{{"path", target().string()}, {"size_bytes", 3000000}}));
  EXPECT_EQ(fs::file_size(target()), 3000000u);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"korvallin-update-1.2.0.run"}) << "no part file is left";
  EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(gets().size(), 1u);
  EXPECT_TRUE(server().requests(kInstallerPath).size() == 1) << "a usable expected size needs no probe";
  EXPECT_EQ(gets()[0]["headers"]["accept"], "application/octet-stream") << "what is downloaded, not a phone package";
  EXPECT_FALSE(gets()[0]["headers"].contains("user-agent"));
  EXPECT_FALSE(gets()[0]["headers"].contains("x-client-platform"));

  ASSERT_GE(events_.size(), 4u);
  EXPECT_EQ(events_.front(), (json{{"loaded", 0}, {"total", 3000000}, {"percent", 0}}));
  EXPECT_EQ(events_.back(), (json{{"loaded", 3000000}, {"total", 3000000}, {"percent", 100}}));
  EXPECT_EQ(events_[events_.size() - 2], events_.back());
  for (std::size_t i = 2; i < events_.size(); ++i) EXPECT_GE(events_[i]["loaded"], events_[i - 1]["loaded"]);
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(UpdatesTest, FailuresAfterEightAttemptsLeaveNoFile) {
  const struct {
    json spec;
    std::string message;  // a prefix
    bool paused;          // failed attempts pause, incomplete complete ones do not
  } cases[] = {
      {{{"size", 2000000}, {"missing", true}}, "download failed: 404 Not Found", true},
      {{{"size", 2000000}, {"short_by", 1}}, "transfer closed with 1 bytes remaining", true},
  };
  for (const auto& c : cases) {
    server().reset();
    events_.clear();
    pauses_.clear();
    installer(c.spec);
    const Answer failed = download({{"expectedSize", 2000000}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value["kind"], "other");
    EXPECT_TRUE(failed.value["message"].get<std::string>().starts_with(c.message)) << failed.value;
    EXPECT_EQ(gets().size(), 8u) << c.spec;
    EXPECT_EQ(pauses_, (std::vector<long>{600, 1200, 1800, 2400, 3000, 3600, 4200})) << "16.8 s in all";
    EXPECT_TRUE(folder_names().empty()) << "a broken-off body is never answered nor kept";
  }
}

TEST_F(UpdatesTest, AConsistentBodyWithinTheToleranceIsTakenAfterEightAttempts) {
  installer({{"size", 1999999}});
  const Answer done = download({{"expectedSize", 2000000}});
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_EQ(done.value["size_bytes"], 1999999);
  EXPECT_EQ(gets().size(), 8u);
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(UpdatesTest, ContentAndSizeChecksDeleteWhatFails) {
  const struct {
    json spec;
    std::uint64_t expected;
    std::string message;
  } cases[] = {
      {{{"size", 2000000}, {"magic", "pk"}}, 2000000, "server returned invalid update file"},
      {{{"size", 2000000}, {"magic", "mz"}}, 2000000, "server returned invalid update file"},
      {{{"size", 999999}}, 1000000, "server returned invalid update file"},
      {{{"size", 2262145}}, 2000000, "Сервер прислал больше 262144 байт, чем объявил (2000000): загрузка прервана."},
      {{{"size", 0}}, 2000000, "download incomplete: got 0 of 2000000 bytes"},
  };
  for (const auto& c : cases) {
    server().reset();
    installer(c.spec);
    const Answer failed = download({{"expectedSize", c.expected}});
    EXPECT_EQ(failed.value["message"], c.message) << c.spec;
    EXPECT_TRUE(folder_names().empty()) << c.spec;
  }
}

TEST_F(UpdatesTest, ABodyLongerThanAnnouncedIsCutAtTheToleranceAndNotRetried) {
  installer({{"size", 2000000}, {"served_size", 40000000}});
  const Answer failed = download({{"expectedSize", 2000000}});
  EXPECT_EQ(failed.value["message"], "Сервер прислал больше 262144 байт, чем объявил (2000000): загрузка прервана.");
  EXPECT_TRUE(folder_names().empty());
  EXPECT_EQ(gets().size(), 1u);
  EXPECT_TRUE(pauses_.empty());
  EXPECT_LT(server().control(api::HttpMethod::get, "installer")["sent_bytes"].get<std::uint64_t>(), 20'000'000u)
      << "the download stopped reading";
}

TEST_F(UpdatesTest, AnOfferNotNewerThanThisVersionIsNotFetched) {
  installer({{"size", 2000000}});
  for (const char* version : {KORVALLIN_VERSION, "0.0.1", "demo"}) {
    const Answer refused = download({{"expectedSize", 2000000}, {"packageVersion", version}});
    EXPECT_FALSE(refused.ok) << version;
    EXPECT_TRUE(refused.value["message"].get<std::string>().ends_with("обновление отменено.")) << refused.value;
  }
  EXPECT_TRUE(gets().empty());
}

TEST_F(UpdatesTest, TheSizeIsProbedWhenNoneIsGiven) {
  const struct {
    json spec;
    std::uint64_t known;  // 0: the command fails for want of a size
  } cases[] = {
      {{{"size", 3000000}, {"head_status", 404}, {"head_size", "3000000"}}, 3000000},
      {{{"size", 3000000}, {"head_status", 404}, {"head_size", "+3000000"}}, 3000000},
      {{{"size", 3000000}, {"head_status", 404}, {"head_size", "999999"}}, 3000000},  // from the range answer
      {{{"size", 3000000}, {"head_status", 200}}, 3000000},                          // HEAD's own length
      {{{"size", 3000000}, {"head_status", 405}, {"sized", false}}, 3000000},        // Content-Range total
      {{{"size", 3000000}, {"head_status", 405}, {"range", "ignore"}}, 3000000},     // 200 to a range
      {{{"size", 3000000}, {"head_status", 405}, {"range", "star"}, {"sized", false}}, 0},
      {{{"size", 3000000}, {"missing", true}, {"head_status", 404}}, 0},
  };
  for (const auto& c : cases) {
    server().reset();
    events_.clear();
    installer(c.spec);
    fs::create_directories(folder());
    std::ofstream(target()) << "left by an earlier call";
    const Answer answer = download({{"expectedSize", 999999}});
    if (c.known == 0) {
      EXPECT_EQ(answer.value["message"], "invalid update size from server: 0 bytes") << c.spec;
      EXPECT_FALSE(fs::exists(target())) << c.spec;
    } else {
      ASSERT_FALSE(events_.empty()) << c.spec << answer.value;
      EXPECT_EQ(events_.front()["total"], c.known) << c.spec;
    }
  }
}

TEST_F(UpdatesTest, RedirectsAreFollowedUpToFive) {
  installer({{"size", 2000000}});
  server().post("fail", {{"path", kInstallerPath}, {"method", "GET"}, {"mode", "redirect"}, {"hops", 5}});
  EXPECT_TRUE(download({{"expectedSize", 2000000}}).ok);

  server().post("fail", {{"path", kInstallerPath}, {"method", "GET"}, {"mode", "redirect"}, {"hops", 6}, {"persist", true}});
  const Answer failed = download({{"expectedSize", 2000000}});
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.value["message"].get<std::string>().find("redirect"), std::string::npos) << failed.value;
}

// Parts of downloads killed part-way (by a process id above what Linux hands out, or this
// process's id that no download of it holds) go; a part another live process writes stays.
struct PartNames {
  std::string dead = fmt::format(".korvallin-update-1.1.0.run.4194305-1.part");
  std::string earlier = fmt::format(".korvallin-update-1.1.0.run.{}-999999.part", ::getpid());
  std::string running = fmt::format(".korvallin-update-1.1.0.run.{}-1.part", ::getppid());
};

TEST_F(UpdatesTest, AFinishedDownloadSweepsEveryOtherInstallerAndDeadDownloads) {
  fs::create_directories(folder());
  const PartNames parts;
  for (const std::string& name : {std::string("korvallin-update-0.9.apk"), std::string("korvallin.apk"),
                                  std::string("install-ready.apk"), std::string("other.apk"),
                                  std::string("korvallin-update-1.0.0.run"), std::string("korvallin-update-9.0.0.run"),
                                  std::string("good.run"), std::string(".cache.part"), parts.dead, parts.earlier,
                                  parts.running}) {
    std::ofstream(folder() / name) << "x";
  }
  installer({{"size", 2000000}});
  ASSERT_TRUE(download({{"expectedSize", 2000000}}).ok);
  std::vector<std::string> kept{".cache.part", "good.run", "korvallin-update-1.2.0.run", "other.apk", parts.running};
  std::ranges::sort(kept);
  EXPECT_EQ(folder_names(), kept) << "names not ours and a download still running stay";
}

TEST_F(UpdatesTest, TheStartSweepsWhatCanNoLongerBeInstalled) {
  fs::create_directories(folder());
  const PartNames parts;
  for (const std::string& name : {std::string("korvallin-update-0.0.1.run"),
                                  std::string("korvallin-update-") + KORVALLIN_VERSION + ".run",
                                  std::string("korvallin-update-1.0.0_beta.run"), std::string("korvallin-update-99.0.0.run"),
                                  std::string("korvallin-update-0.9.apk"), std::string("notes.txt"), parts.dead,
                                  parts.earlier, parts.running}) {
    std::ofstream(folder() / name) << "x";
  }
  CommandHarness next_start;
  commands::register_updates(next_start.dispatcher(), *client_, {.updates_folder = folder()});
  std::vector<std::string> kept{"korvallin-update-99.0.0.run", "notes.txt", parts.running};
  std::ranges::sort(kept);
  for (int i = 0; i < 1000 && folder_names() != kept; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(folder_names(), kept) << "only a newer installer may still be started";
}

TEST_F(UpdatesTest, AnImpossibleSizeIsRefusedBeforeAnyDownload) {
  installer({{"size", 2000000}, {"head_status", 200}, {"head_size", "18446744073709551615"}});
  const std::string refused = "Сервер объявил невозможный размер обновления: 18446744073709551615 байт. Загрузка отменена.";
  EXPECT_EQ(download({{"expectedSize", std::numeric_limits<std::uint64_t>::max()}}).value["message"], refused);
  EXPECT_EQ(download().value["message"], refused) << "the probed size alike";
  EXPECT_EQ(download({{"expectedSize", updates::kMaxInstallerBytes + 1}}).value["message"],
            fmt::format("Сервер объявил невозможный размер обновления: {} байт. Загрузка отменена.",
                        updates::kMaxInstallerBytes + 1));
  EXPECT_TRUE(gets().empty());
  EXPECT_TRUE(folder_names().empty());
}

TEST_F(UpdatesTest, TwoDownloadsOfOneVersionNeverTearTheFile) {
  installer({{"size", 4000000}});
  Answer first;
  std::jthread other([&] { first = download({{"expectedSize", 4000000}}); });
  const Answer second = download({{"expectedSize", 4000000}});
  other.join();
  EXPECT_TRUE(first.ok && second.ok) << first.value << second.value;
  EXPECT_EQ(fs::file_size(target()), 4000000u);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"korvallin-update-1.2.0.run"});
}

TEST_F(UpdatesTest, BadInputEndsInOther) {
  installer({{"size", 2000000}});
  EXPECT_EQ(download({{"url", "ftp://elsewhere/x"}}).value["message"], "invalid update size from server: 0 bytes");
  fs::create_directories(folder().parent_path());
  fs::remove_all(folder());
  std::ofstream(folder()) << "a file where the folder belongs";
  const Answer blocked = download({{"expectedSize", 2000000}});
  EXPECT_EQ(blocked.value["kind"], "other");
  EXPECT_TRUE(fs::is_regular_file(folder()));
}

// A copy of the test installer in `where`, signed as `how` says.
class InstallTest : public UpdatesTest {
 protected:
  fs::path installer_copy(const fs::path& where) {
    fs::create_directories(where.parent_path());
    fs::copy_file(KORVALLIN_TEST_INSTALLER, where, fs::copy_options::overwrite_existing);
    return where;
  }
  void sign(const fs::path& file, const updates::SigningSeed& seed, const std::string& version = "9.9.1") {
    ASSERT_TRUE(updates::sign_versioned_installer(file, seed, version));
  }
  updates::SigningSeed release_seed() {
    auto seed = updates::read_signing_seed(KORVALLIN_TEST_RELEASE_SEED);
    EXPECT_TRUE(seed.has_value());
    return seed.value_or(updates::SigningSeed{});
  }
  Answer install(const fs::path& path, json extra = json::object()) {
    extra["path"] = path.string();
    return harness_.call("install_update", extra);
  }

  fs::path marker() const { return dir_.path() / "installer-ran"; }
  ScopedEnv marker_env_{"KORVALLIN_TEST_INSTALLER_MARKER", marker().string()};
};

TEST_F(InstallTest, AnInstallerNotSignedAsNewerIsRefused) {
  if (std::string(KORVALLIN_TEST_RELEASE_SEED).empty()) GTEST_SKIP() << "a release key is set: no test seed";
  const auto unversioned = installer_copy(folder() / "unversioned.run");
  ASSERT_TRUE(updates::sign_installer(unversioned, release_seed()));
  const auto same = installer_copy(folder() / "same.run");
  sign(same, release_seed(), KORVALLIN_VERSION);
  const auto older = installer_copy(folder() / "older.run");
  sign(older, release_seed(), "0.0.1");
  const struct {
    fs::path file;
    std::string message;
  } refused[] = {
      {unversioned, "Установщик не указывает свою версию: обновление отменено."},
      {same, std::string("Обновление ") + KORVALLIN_VERSION + " не новее установленной версии " + KORVALLIN_VERSION +
                 ": обновление отменено."},
      {older, std::string("Обновление 0.0.1 не новее установленной версии ") + KORVALLIN_VERSION + ": обновление отменено."},
  };
  for (const auto& c : refused) {
    const Answer answer = install(c.file);
    EXPECT_FALSE(answer.ok) << c.file;
    EXPECT_EQ(answer.value["message"], c.message);
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(marker())) << "nothing refused was started";
}

TEST_F(InstallTest, OnlyAFileInTheFolderSignedByTheReleaseKeyIsStarted) {
  if (std::string(KORVALLIN_TEST_RELEASE_SEED).empty()) GTEST_SKIP() << "a release key is set: no test seed";
  const auto good = installer_copy(folder() / "good.run");
  sign(good, release_seed());

  const auto unsigned_file = installer_copy(folder() / "unsigned.run");
  const auto truncated = installer_copy(folder() / "truncated.run");
  sign(truncated, release_seed());
  fs::resize_file(truncated, fs::file_size(truncated) - 1);
  const auto tampered = installer_copy(folder() / "tampered.run");
  sign(tampered, release_seed());
  {
    std::fstream f(tampered, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('\x55');
  }
  const auto wrong_key = installer_copy(folder() / "wrong-key.run");
  sign(wrong_key, updates::new_signing_seed());
  const auto outside = installer_copy(dir_.path() / "outside.run");
  sign(outside, release_seed());
  fs::create_symlink(outside, folder() / "link.run");

  const struct {
    std::string path;
    std::string message;  // a prefix
  } refused[] = {
      {"", "update path is empty"},
      {"   ", "the installer is not in the updates folder"},
      {(folder() / "missing.run").string(), "cannot open the installer"},
      {unsigned_file.string(), "installer signature not valid"},
      {truncated.string(), "installer signature not valid"},
      {tampered.string(), "installer signature not valid"},
      {wrong_key.string(), "installer signature not valid"},
      {outside.string(), "the installer is not in the updates folder"},
      {(folder() / "link.run").string(), "the installer is a link"},
      {(folder() / ".." / "outside.run").string(), "the installer is not in the updates folder"},
  };
  for (const auto& c : refused) {
    const Answer answer = harness_.call("install_update", {{"path", c.path}});
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.value["kind"], "other") << c.path;
    EXPECT_TRUE(answer.value["message"].get<std::string>().starts_with(c.message)) << c.path << answer.value;
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(marker())) << "nothing refused was started";
  EXPECT_EQ(install(good, {{"packageVersion", "9.9.2"}}).value["message"],
            "Версия установщика 9.9.1 не совпадает с предложенной 9.9.2: обновление отменено.");

  const Answer started = install(good);
  ASSERT_TRUE(started.ok) << started.value;
  EXPECT_TRUE(started.value.is_null());
  for (int i = 0; i < 100 && !fs::exists(marker()); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(marker()));
  std::ifstream in(marker());
  pid_t pid = 0;
  in >> pid;
  EXPECT_EQ(::kill(pid, 0), 0) << "answered while the installer still runs";
  EXPECT_TRUE(harness_.dispatcher().contains("check_update")) << "the host goes on";
  EXPECT_TRUE(harness_.call("check_update").ok);
  ::kill(pid, SIGTERM);
}

}  // namespace
}  // namespace korvallin::testing
