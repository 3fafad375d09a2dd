// The updates folder with real files and other real processes: an installer another live process holds
// (one it just downloaded, one that runs) outlives every sweep and goes once that process has ended; a
// folder that is a symbolic link is neither swept, nor made owner-only, nor started from.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/http_transport.hpp"
#include "core/updates/installer_download.hpp"
#include "core/updates/installer_files.hpp"
#include "core/updates/installer_start.hpp"
#include "core/updates/signing_seed.hpp"
#include "server_fixture.hpp"

namespace korvallin::testing {
namespace {

using namespace std::chrono_literals;

// A helper process with a pipe on each of its standard input and output; ended when dropped.
class Holder {
 public:
  explicit Holder(const std::vector<std::string>& argv) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)end();
    }
    if (from_child_ >= 0) ::close(from_child_);
  }

  // Its first line, read as it comes.
  std::string first_line() const {
    std::string line;
    char c = 0;
    while (::read(from_child_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Closes its input and waits for it to end: its exit code.
  int end() {
    if (to_child_ >= 0) ::close(std::exchange(to_child_, -1));
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

class UpdatesFolderTest : public ServerTest {
 protected:
  fs::path folder() const { return dir_.path() / "updates"; }
  fs::path installer(const std::string& version) const { return folder() / ("korvallin-update-" + version + ".run"); }

  // A download's finished part of `version`, written in the folder.
  fs::path part(const std::string& version) const {
    fs::create_directories(folder());
    const fs::path file = folder() / (".korvallin-update-" + version + ".run.1-1.part");
    std::ofstream(file) << version;
    return file;
  }

  // Another process that has just put `version` in place, as its download does; it holds it while it lives.
  std::unique_ptr<Holder> placed_elsewhere(const std::string& version) const {
    auto holder = std::make_unique<Holder>(
        std::vector<std::string>{KORVALLIN_TEST_HOLDER, "place", part(version).string(), installer(version).string()});
    EXPECT_EQ(holder->first_line(), "placed");
    return holder;
  }

  Result<updates::DownloadedUpdate> download(const std::string& version) {
    const api::HttpTransport http(loop_.executor(), updates::update_http_settings());
    updates::DownloadContext context{
        .http = http,
        .base_url = server().url(),
        .updates_folder = folder(),
        .progress = nullptr,
        .pause = [](std::chrono::milliseconds) -> boost::asio::awaitable<void> { co_return; },
        .locks = updates::new_target_locks(),
    };
    auto done = await(updates::download_update_file(
        context, {.url = "/uploads/installer/korvallin-update-" + version + ".run", .expected_size = 2'000'000,
                  .package_version = version}));
    http.shutdown(0ms);
    return done;
  }
};

TEST_F(UpdatesFolderTest, AnInstallerAnotherLiveProcessDownloadedOutlivesEverySweep) {
  auto other = placed_elsewhere("1.0.0");
  std::ofstream(installer("0.9.0")) << "old";

  server().post("installer", {{"size", 2'000'000}, {"version", "1.2.0"}});
  ASSERT_TRUE(download("1.2.0").has_value());
  EXPECT_TRUE(fs::exists(installer("1.0.0"))) << "the sweep after a download leaves another process's installer";
  EXPECT_FALSE(fs::exists(installer("0.9.0"))) << "one nobody holds goes";

  // This process moved on from 1.2.0: its own earlier download goes, the other's stays.
  ASSERT_TRUE(updates::put_installer_in_place(part("1.3.0"), installer("1.3.0")));
  EXPECT_FALSE(fs::exists(installer("1.2.0")));
  updates::sweep_updates_folder_at_start(folder(), "5.0.0");
  EXPECT_TRUE(fs::exists(installer("1.0.0"))) << "nor does the start sweep take it";

  // A download of that same version here, which fails, does not take it either.
  auto same = placed_elsewhere("2.0.0");
  server().post("installer", {{"size", 2'000'000}, {"version", "2.0.0"}, {"magic", "mz"}});
  EXPECT_FALSE(download("2.0.0").has_value());
  EXPECT_TRUE(fs::exists(installer("2.0.0")));

  EXPECT_EQ(other->end(), 0);
  EXPECT_EQ(same->end(), 0);
  updates::sweep_updates_folder_at_start(folder(), "5.0.0");
  EXPECT_FALSE(fs::exists(installer("1.0.0"))) << "once that process has ended it goes";
  EXPECT_FALSE(fs::exists(installer("2.0.0")));
}

TEST_F(UpdatesFolderTest, ARunningInstallerKeepsItsFileUntilItEnds) {
  const fs::path file = installer("9.0.0");
  fs::create_directories(folder());
  fs::copy_file(KORVALLIN_TEST_HOLDER, file);
  const auto seed = updates::new_signing_seed();
  ASSERT_TRUE(updates::sign_versioned_installer(file, seed, "9.0.0"));
  const fs::path fifo = dir_.path() / "installer-control";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ScopedEnv fifo_env{"KORVALLIN_TEST_HOLDER_FIFO", fifo.string()};

  ASSERT_TRUE(updates::start_installer(file.string(), folder(), updates::public_key_of(seed), {.running = "1.0.0", .offered = std::nullopt}));
  // Opening the FIFO waits until the installer runs and has opened it.
  const int control = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(control, 0);
  updates::sweep_updates_folder_at_start(folder(), "9.0.0");
  updates::sweep_updates_folder(folder(), [](std::string_view) { return false; });
  EXPECT_TRUE(fs::exists(file)) << "no sweep takes the file of a running installer";

  ::close(control);
  // The installer ends on its own once the FIFO closes; the next sweep after that takes its file.
  for (int i = 0; i < 6000 && fs::exists(file); ++i) {
    updates::sweep_updates_folder_at_start(folder(), "9.0.0");
    if (fs::exists(file)) std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(UpdatesFolderTest, AFolderThatIsALinkIsNotFollowed) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  const fs::path theirs = elsewhere / "korvallin-update-0.0.1.run";
  std::ofstream(theirs) << "x";
  const fs::path dead_part = elsewhere / ".korvallin-update-0.0.1.run.999999999-1.part";
  std::ofstream(dead_part) << "x";
  fs::create_directory_symlink(elsewhere, folder());

  updates::sweep_updates_folder_at_start(folder(), "1.0.0");
  EXPECT_TRUE(fs::exists(theirs)) << "the start sweep does not reach into the link's target";
  EXPECT_TRUE(fs::exists(dead_part));

  const auto prepared = updates::prepare_updates_folder(folder());
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().display(),
            "Папка обновлений " + folder().string() + " — символическая ссылка, а не папка: загрузка отменена.");
  EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec)
      << "the target's mode stays";

  server().post("installer", {{"size", 2'000'000}, {"version", "1.2.0"}});
  const auto done = download("1.2.0");
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().display(), prepared.error().display());
  EXPECT_TRUE(fs::exists(theirs));

  const auto started = updates::start_installer(theirs.string(), folder(), updates::public_key_of(updates::new_signing_seed()),
                                                {.running = "0.0.0", .offered = std::nullopt});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().display(), "the updates folder is a link, not a folder");
}

}  // namespace
}  // namespace korvallin::testing
