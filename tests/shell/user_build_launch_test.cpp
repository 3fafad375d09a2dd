// A build for users knows no test option: a DevTools port would let any local user drive the page.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shell/launch.hpp"

namespace korvallin::shell {
namespace {

TEST(UserBuildLaunchOptions, RefusesEveryTestOptionAndKeepsTheRest) {
  for (const char* option : {"--test-devtools-port", "--test-fake-media", "--test-fake-audio-file",
                             "--test-fake-video-file", "--test-damage-asset-once"}) {
    SCOPED_TRACE(option);
    const char* argv[] = {"/bin/korvallin", option, "0"};
    const auto options = read_launch_options(3, argv);
    ASSERT_FALSE(options.has_value());
    EXPECT_EQ(options.error().display(), fmt::format("{} is available only in developer builds", option));
  }
  const char* argv[] = {"/bin/korvallin", "--devtools", "tarnivelkos://x"};
  const auto options = read_launch_options(3, argv);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->args, (std::vector<std::string>{"/bin/korvallin", "tarnivelkos://x"}));
  EXPECT_TRUE(options->developer_tools);
  EXPECT_FALSE(options->test_devtools_port.has_value());
}

}  // namespace
}  // namespace korvallin::shell
