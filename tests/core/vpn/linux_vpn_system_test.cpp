#include "core/vpn/vpn_system.hpp"

#include <gtest/gtest.h>

namespace korvallin::vpn {
namespace {

TEST(LinuxVpnSystem, ReadsInterfaceFlagsAndFinds) {
  auto system = make_linux_vpn_system();
  EXPECT_EQ(system->interface_up("lo"), true);
  EXPECT_EQ(system->interface_up("korvallin-none"), std::nullopt);
  EXPECT_EQ(system->interface_up("a-name-longer-than-ifnamsiz"), std::nullopt);
  EXPECT_EQ(find_program(*system, "sh"), std::filesystem::path("/usr/bin/sh"));
  // A directory of the name does not count.
  EXPECT_EQ(find_program(*system, "korvallin-none", {"/usr/", "/usr/bin/"}), std::nullopt);
  EXPECT_EQ(find_program(*system, "bin", {"/usr/", "/"}), std::nullopt);
  EXPECT_EQ(system->read_text("/nonexistent/resolv.conf"), std::nullopt);
}

}  // namespace
}  // namespace korvallin::vpn
