#include "core/process/run_program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace korvallin {
namespace {

using namespace std::chrono_literals;

ProgramExit run_ok(const ProgramRun& run) {
  auto exit = run_program(run);
  EXPECT_TRUE(exit.has_value()) << (exit ? "" : exit.error().display());
  return exit.value_or(ProgramExit{});
}

TEST(RunProgram, CapturesOutputAndExitCodeFeedingInput) {
  struct Case {
    const char* name;
    ProgramRun run;
    int code;
    std::string output;
  };
  const std::string big(1 << 20, 'x');
  const Case cases[] = {
      {"input echoed", {.program = "/bin/cat", .input = "a\nb"}, 0, "a\nb"},
      {"exit code kept", {.program = "/bin/sh", .args = {"-c", "echo out; echo err >&2; exit 3"}}, 3, "out\n"},
      {"no input reads empty", {.program = "/bin/cat"}, 0, ""},
      {"discard keeps nothing", {.program = "/bin/echo", .args = {"hi"}, .mode = OutputMode::discard}, 0, ""},
      // Larger than any pipe buffer both ways: input and output must flow at once.
      {"a megabyte through", {.program = "/bin/cat", .input = big}, 0, big},
      {"environment replaced", {.program = "/usr/bin/env", .environment = std::vector<std::string>{"ONLY=1"}}, 0,
       "ONLY=1\n"},
      {"arguments stay whole", {.program = "/bin/echo", .args = {"a b; rm -rf /", "$HOME"}}, 0, "a b; rm -rf / $HOME\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramExit exit = run_ok(c.run);
    EXPECT_EQ(exit.code, c.code);
    EXPECT_FALSE(exit.timed_out);
    EXPECT_EQ(exit.output, c.output);
  }
}

TEST(RunProgram, ChildIgnoringItsInputDoesNotEndUs) {
  const ProgramExit exit = run_ok({.program = "/bin/true", .input = std::string(1 << 20, 'x')});
  EXPECT_EQ(exit.code, 0);
}

TEST(RunProgram, KillsTheProgramAndItsHelpersAtTheTimeLimit) {
  const auto started = std::chrono::steady_clock::now();
  const ProgramExit exit = run_ok(
      {.program = "/bin/sh", .args = {"-c", "sleep 30 & wait"}, .time_limit = 200ms});
  EXPECT_TRUE(exit.timed_out);
  EXPECT_EQ(exit.code, 128 + 9);
  // The helper held the output pipe; had it survived, reading would not have ended.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(RunProgram, ADaemonKeepingTheOutputOpenDoesNotHoldUsUp) {
  const ProgramExit exit = run_ok({.program = "/bin/sh", .args = {"-c", "echo hi; (sleep 3; :) & exit 0"}});
  EXPECT_FALSE(exit.timed_out);
  EXPECT_EQ(exit.output, "hi\n");
}

TEST(RunProgram, StartFailuresAreErrors) {
  for (const char* program : {"/nonexistent/program", "sh", "/etc/hostname"}) {
    SCOPED_TRACE(program);
    auto exit = run_program({.program = program});
    ASSERT_FALSE(exit.has_value());
    EXPECT_TRUE(exit.error().display().starts_with(std::string("cannot start ") + program + ": "));
  }
}

}  // namespace
}  // namespace korvallin
