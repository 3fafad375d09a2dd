// The launcher's handoff to the host it becomes: the argument, and what the host accepts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shell/start_handoff.hpp"

namespace korvallin::shell {
namespace {

TEST(StartHandoff, TheArgumentCarriesTheBrowserAndTheGuard) {
  const StartHandoff handoff{.browser = {.pid = 4242, .command_fd = 5, .event_fd = 6},
                             .instance_lock_fd = 3,
                             .instance_listening_fd = 4};
  const auto arg = encode_start_handoff(handoff);
  EXPECT_EQ(arg, "--start-handoff=4242:5:6:3:4");
  const auto back = decode_start_handoff(arg);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->browser.pid, 4242);
  EXPECT_EQ(back->browser.command_fd, 5);
  EXPECT_EQ(back->browser.event_fd, 6);
  EXPECT_EQ(back->instance_lock_fd, 3);
  EXPECT_EQ(back->instance_listening_fd, 4);
}

TEST(StartHandoff, AnythingElseIsNoHandoff) {
  for (const char* arg :
       {"", "tarnivelkos://join/abc", "--start-handoff=", "--start-handoff=1:5:6:3", "--start-handoff=1:5:6:3:4:7",
        "--start-handoff=1:5:6:3:4 ", "--start-handoff=0:5:6:3:4", "--start-handoff=1:2:6:3:4",
        "--start-handoff=1:5:-6:3:4", "--start-handoff=1::6:3:4", "--start-handoff=1:5:6:3:99999999999",
        "--start-handoff=+1:5:6:3:4", "--start-handoff=1;5;6;3;4"}) {
    EXPECT_FALSE(decode_start_handoff(arg).has_value()) << arg;
  }
}

struct Pipe {
  int ends[2]{-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    for (const int fd : ends)
      if (fd >= 0) ::close(fd);
  }
};

bool closes_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(StartHandoff, TheHostTakesOnlyOpenDescriptorsAndItsOwnRunningBrowser) {
  Pipe commands, events, guard;
  const pid_t browser = ::fork();
  if (browser == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(browser, 0);
  const StartHandoff handoff{.browser = {.pid = browser, .command_fd = commands.ends[1], .event_fd = events.ends[0]},
                             .instance_lock_fd = guard.ends[0],
                             .instance_listening_fd = guard.ends[1]};
  const auto take = [](const StartHandoff& given) {
    const std::string arg = encode_start_handoff(given);
    const char* argv[] = {"/opt/app/korvallin-host", arg.c_str(), "/opt/app/korvallin", nullptr};
    return take_start_handoff(3, argv);
  };
  // The launcher leaves them open across exec; the host keeps them from its own children.
  ::fcntl(commands.ends[1], F_SETFD, 0);
  const auto taken = take(handoff);
  ASSERT_TRUE(taken.has_value()) << taken.error().display();
  EXPECT_EQ(taken->browser.pid, browser);
  EXPECT_TRUE(closes_on_exec(commands.ends[1]));

  auto closed = handoff;
  closed.instance_listening_fd = 1000;
  EXPECT_FALSE(take(closed).has_value());
  auto stranger = handoff;
  stranger.browser.pid = ::getppid();
  EXPECT_FALSE(take(stranger).has_value());
  const char* alone[] = {"/opt/app/korvallin-host", nullptr};
  EXPECT_FALSE(take_start_handoff(1, alone).has_value());

  ::kill(browser, SIGKILL);
  ::waitpid(browser, nullptr, 0);
  const auto ended = take(handoff);
  ASSERT_FALSE(ended.has_value());
  EXPECT_NE(ended.error().display().find("korvallin-host is started by korvallin"), std::string::npos)
      << ended.error().display();
}

}  // namespace
}  // namespace korvallin::shell
