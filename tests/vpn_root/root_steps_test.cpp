#include "vpn_root/root_steps.hpp"

#include <gtest/gtest.h>

#include "core/vpn/wg_config.hpp"
#include "scripted_system.hpp"
#include "secure_fixture.hpp"

namespace korvallin::vpn_root {
namespace {

using korvallin::testing::file_mode;
using korvallin::testing::read_bytes;
using korvallin::testing::TempDir;
using korvallin::testing::write_bytes;
using vpn::testing::Answer;
using vpn::testing::ScriptedSystem;

const std::string kConfig =
    "[Interface]\nPrivateKey = d4AbFqcq4mmQVusn9YwmlBpizN3OLG8Ptg4Fx6IhYE0=\nAddress = 10.8.0.2/32\n"
    "DNS = 9.9.9.9, 8.8.8.8\nMTU = 1280\n\n[Peer]\nPublicKey = hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=\n"
    "Endpoint = 203.0.113.5:51820\nAllowedIPs = 0.0.0.0/0\nPersistentKeepalive = 25\n";

class RootStepsTest : public ::testing::Test {
 protected:
  RootStepsTest() {
    system.files.insert("/usr/sbin/ip");
    system.files.insert("/usr/sbin/nft");
    write_bytes(paths.resolv_conf, "nameserver 192.168.1.1\noptions edns0\n");
    system.texts[paths.resolv_conf.string()] = read_bytes(paths.resolv_conf);
  }
  void with_resolved(const std::string& links) {
    system.files.insert("/usr/bin/resolvectl");
    system.answers["/usr/bin/resolvectl dns"] = {.output = links};
  }
  // The copy kept for a later down, and the one with the private key that wg-quick up reads.
  std::string copy() const { return (paths.state_dir / "TARNIVElkos.conf").string(); }
  std::string keyed_copy() const { return (paths.state_dir / "bring-up" / "TARNIVElkos.conf").string(); }
  // Every file under the state folder whose text holds the private key.
  std::vector<std::string> files_with_the_key() const {
    std::vector<std::string> found;
    if (!std::filesystem::exists(paths.state_dir)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(paths.state_dir)) {
      if (entry.is_regular_file() && read_bytes(entry.path()).find("PrivateKey") != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  TempDir dir;
  RootSetup paths{.state_dir = dir.path() / "state", .resolv_conf = dir.path() / "resolv.conf"};
  ScriptedSystem system;
};

TEST_F(RootStepsTest, UpRefusesAConfigurationThatIsNotOurs) {
  std::string config = kConfig;
  config.insert(config.find("MTU"), "PostUp = touch /tmp/owned\n");
  EXPECT_EQ(tunnel_up(system, paths, config), kRefusedInput);
  EXPECT_TRUE(system.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(paths.state_dir));
}

TEST_F(RootStepsTest, UpHandsWgQuickAPrivateCopyWithoutDnsThenSetsResolvConf) {
  std::string read_by_wg_quick;
  system.before_run = [&](const std::string& argv) {
    if (argv == "/usr/bin/wg-quick up " + keyed_copy()) {
      read_by_wg_quick = read_bytes(keyed_copy());
      EXPECT_EQ(file_mode(keyed_copy()), 0600u);
      EXPECT_EQ(file_mode(paths.state_dir / "bring-up"), 0700u);
    }
  };
  ASSERT_EQ(tunnel_up(system, paths, kConfig), kDone);
  EXPECT_EQ(system.argvs(), std::vector<std::string>{"/usr/bin/wg-quick up " + keyed_copy()});
  const std::string for_wg_quick = vpn::render_wg_config(*vpn::parse_wg_config(kConfig), false);
  EXPECT_EQ(read_by_wg_quick, for_wg_quick);
  // Once up, the key lives in the interface only; down gets the rest.
  EXPECT_EQ(files_with_the_key(), std::vector<std::string>{});
  std::string without_key = for_wg_quick;
  without_key.erase(without_key.find("PrivateKey"), without_key.find("Address") - without_key.find("PrivateKey"));
  EXPECT_EQ(read_bytes(copy()), without_key);
  EXPECT_EQ(file_mode(copy()), 0600u);
  EXPECT_EQ(file_mode(paths.state_dir), 0700u);
  EXPECT_EQ(read_bytes(paths.resolv_conf), "nameserver 9.9.9.9\nnameserver 8.8.8.8\noptions edns0\n");
}

TEST_F(RootStepsTest, UpGivesSystemdResolvedTheTunnelsServers) {
  with_resolved("Link 2 (eth0): 192.168.1.1\n");
  ASSERT_EQ(tunnel_up(system, paths, kConfig), kDone);
  EXPECT_EQ(system.argvs(), (std::vector<std::string>{"/usr/bin/wg-quick up " + keyed_copy(), "/usr/bin/resolvectl dns",
                                                      "/usr/bin/resolvectl dns TARNIVElkos 9.9.9.9 8.8.8.8",
                                                      "/usr/bin/resolvectl domain TARNIVElkos ~."}));
  EXPECT_EQ(read_bytes(paths.resolv_conf), "nameserver 192.168.1.1\noptions edns0\n");
}

TEST_F(RootStepsTest, UpUndoesItselfWhenAStepFails) {
  system.answers["/usr/bin/wg-quick up " + keyed_copy()] = {.code = 1};
  EXPECT_EQ(tunnel_up(system, paths, kConfig), 1);
  EXPECT_FALSE(std::filesystem::exists(copy()));
  EXPECT_EQ(files_with_the_key(), std::vector<std::string>{});

  with_resolved("");
  system.answers["/usr/bin/wg-quick up " + keyed_copy()] = {.code = 0};
  system.answers["/usr/bin/resolvectl dns TARNIVElkos 9.9.9.9 8.8.8.8"] = {.code = 1};
  system.calls.clear();
  EXPECT_EQ(tunnel_up(system, paths, kConfig), kFailed);
  EXPECT_EQ(system.calls.back().argv, "/usr/bin/wg-quick down " + copy());
  EXPECT_FALSE(std::filesystem::exists(copy()));
  EXPECT_EQ(files_with_the_key(), std::vector<std::string>{});
}

TEST_F(RootStepsTest, AKeyLeftByAnUnfinishedStepIsSwept) {
  // A bring-up killed before its clean-up, and a down copy an earlier version kept whole.
  std::filesystem::create_directories(paths.state_dir / "bring-up");
  write_bytes(keyed_copy(), kConfig);
  write_bytes(copy(), vpn::render_wg_config(*vpn::parse_wg_config(kConfig), false));
  sweep_private_copies(paths);
  EXPECT_EQ(files_with_the_key(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(keyed_copy()));
  EXPECT_NE(read_bytes(copy()).find("Endpoint = 203.0.113.5:51820\n"), std::string::npos) << "down still works";

  system.files.insert(copy());
  system.answers["/usr/bin/wg-quick down " + copy()] = {.code = 0};
  EXPECT_EQ(tunnel_down(system, paths), kDone);
  EXPECT_FALSE(std::filesystem::exists(copy()));
}

TEST_F(RootStepsTest, DeleteRemovesInterfaceRulesAndFirewallTable) {
  system.interface = true;
  system.answers["/usr/bin/wg show TARNIVElkos fwmark"] = {.output = "0xca6c\n"};
  system.answers["/usr/sbin/ip link delete dev TARNIVElkos"] = {.interface_after = std::optional<bool>{}};
  int rule_deletes = 0;
  EXPECT_EQ(tunnel_delete(system, paths), kDone);
  for (const auto& call : system.calls) rule_deletes += call.argv.starts_with("/usr/sbin/ip -4 rule delete");
  EXPECT_EQ(system.calls[0].argv, "/usr/bin/wg show TARNIVElkos fwmark");
  EXPECT_EQ(system.calls[1].argv, "/usr/sbin/ip link delete dev TARNIVElkos");
  EXPECT_EQ(system.calls[2].argv, "/usr/sbin/ip -4 rule delete table 51820");
  EXPECT_EQ(rule_deletes, 16);  // answered success every time: bounded, not endless
  EXPECT_EQ(system.calls.back().argv, "/usr/sbin/nft delete table ip wg-quick-TARNIVElkos");
}

TEST_F(RootStepsTest, RestoresDnsFromACheckedSnapshot) {
  with_resolved("Link 2 (eth0): 1.1.1.1\nLink 5 (wlan0): 1.1.1.1 10.0.0.1\n");
  const std::string snapshot =
      R"([{"InterfaceAlias":"eth0","InterfaceIndex":2,"ServerAddresses":["192.168.1.1"]},)"
      R"({"InterfaceAlias":"usb0","InterfaceIndex":3,"ServerAddresses":[]}])";
  EXPECT_EQ(restore_dns(system, paths, snapshot), kDone);
  EXPECT_EQ(system.argvs(), (std::vector<std::string>{"/usr/bin/resolvectl dns", "/usr/bin/resolvectl dns 2 192.168.1.1",
                                                      "/usr/bin/resolvectl revert 3", "/usr/bin/resolvectl dns",
                                                      "/usr/bin/resolvectl revert 2"}));

  system.calls.clear();
  EXPECT_EQ(restore_dns(system, paths, R"([{"InterfaceAlias":"eth0","InterfaceIndex":2,"ServerAddresses":["1.1.1.1 -x"]}])"),
            kRefusedInput);
  EXPECT_TRUE(system.calls.empty());
}

TEST_F(RootStepsTest, RestoresResolvConfInPlaceWithoutSystemdResolved) {
  EXPECT_EQ(restore_dns(system, paths, R"({"InterfaceAlias":"resolv.conf","InterfaceIndex":0,"ServerAddresses":["10.0.0.1"]})"),
            kDone);
  EXPECT_EQ(read_bytes(paths.resolv_conf), "nameserver 10.0.0.1\noptions edns0\n");
  EXPECT_TRUE(system.calls.empty());
}

}  // namespace
}  // namespace korvallin::vpn_root
