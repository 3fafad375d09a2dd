#include "core/vpn/dns_entries.hpp"
#include "core/vpn/dns_snapshot.hpp"

#include <gtest/gtest.h>

#include "scripted_system.hpp"
#include "secure_fixture.hpp"

namespace korvallin::vpn::testing {
namespace {

using korvallin::testing::read_bytes;
using korvallin::testing::TempDir;
using korvallin::testing::write_bytes;

TEST(DnsEntries, ReadsRegularLinksFromResolvectl) {
  const char* output =
      "Global: 1.0.0.1\n"
      "Link 1 (lo):\n"
      "Link 2 (eth0): 192.168.1.1 fe80::1%2 10.0.0.53\n"
      "Link 3 (wlan0): 2001:db8::53\n"
      "Link 4 (TARNIVElkos): 1.1.1.1\n"
      "Link 5 (wireguard0): 9.9.9.9\n"
      "Link x (bad): 1.2.3.4\n"
      "Link 6 (line\n"
      "Link 7 (eth1): 8.8.8.8:53 8.8.4.4\n";
  EXPECT_EQ(parse_resolvectl_dns(output),
            (std::vector<DnsEntry>{{"eth0", 2, {"192.168.1.1", "10.0.0.53"}}, {"eth1", 7, {"8.8.4.4"}}}));
  EXPECT_TRUE(parse_resolvectl_dns("Failed to get global data: Connection refused\n").empty());
}

TEST(DnsEntries, ResolvConfNameserversReadAndReplaced) {
  const std::string conf = "# generated\nnameserver 10.0.0.1\nsearch lan\nnameserver ::1\nnameserver 10.0.0.2 \n";
  EXPECT_EQ(resolv_conf_nameservers(conf), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(with_nameservers(conf, {"1.1.1.1"}), "# generated\nnameserver 1.1.1.1\nsearch lan\n");
  EXPECT_EQ(with_nameservers("search lan", {"1.1.1.1"}), "search lan\nnameserver 1.1.1.1\n");
}

TEST(DnsEntries, SnapshotJsonReadBackStrictly) {
  const std::vector<DnsEntry> entries{{"eth0", 2, {"192.168.1.1"}}, {"resolv.conf", 0, {"10.0.0.1", "10.0.0.2"}}};
  const std::string json = dns_snapshot_json(entries);
  EXPECT_EQ(json, R"([{"InterfaceAlias":"eth0","InterfaceIndex":2,"ServerAddresses":["192.168.1.1"]},)"
                  R"({"InterfaceAlias":"resolv.conf","InterfaceIndex":0,"ServerAddresses":["10.0.0.1","10.0.0.2"]}])");
  EXPECT_EQ(parse_dns_snapshot(json), entries);
  EXPECT_EQ(parse_dns_snapshot(R"({"InterfaceAlias":"eth0","InterfaceIndex":2,"ServerAddresses":[]})"),
            (std::vector<DnsEntry>{{"eth0", 2, {}}}));
  for (const std::string& bad : std::initializer_list<std::string>{
           R"([{"InterfaceAlias":"eth0\nnameserver 6.6.6.6","InterfaceIndex":2,"ServerAddresses":[]}])",
           R"([{"InterfaceAlias":"eth0","InterfaceIndex":-1,"ServerAddresses":[]}])",
           R"([{"InterfaceAlias":"eth0","InterfaceIndex":2,"ServerAddresses":["1.1.1.1; reboot"]}])",
           R"([{"InterfaceAlias":"eth0","InterfaceIndex":"2","ServerAddresses":[]}])",
           R"([{"InterfaceAlias":"eth0","InterfaceIndex":2}])",
           "null", "[", "\"text\"", json + '\0' + "junk"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse_dns_snapshot(bad), std::nullopt);
  }
}

class DnsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path snapshot = data / "vpn_dns_snapshot.json";
  ScriptedSystem system;
};

TEST_F(DnsTest, SnapshotPrefersResolvectlThenResolvConf) {
  system.files.insert("/usr/bin/resolvectl");
  system.answers["/usr/bin/resolvectl dns"] = {.output = "Link 2 (eth0): 192.168.1.1\n"};
  system.texts["/etc/resolv.conf"] = "nameserver 127.0.0.53\n";
  snapshot_dns(system, data);
  EXPECT_EQ(read_bytes(snapshot), R"([{"InterfaceAlias":"eth0","InterfaceIndex":2,"ServerAddresses":["192.168.1.1"]}])");

  // systemd-resolved not running: resolv.conf is read.
  system.answers["/usr/bin/resolvectl dns"] = {.code = 1};
  system.texts["/etc/resolv.conf"] = "nameserver 10.0.0.1\n";
  snapshot_dns(system, data);
  EXPECT_EQ(read_bytes(snapshot), R"([{"InterfaceAlias":"resolv.conf","InterfaceIndex":0,"ServerAddresses":["10.0.0.1"]}])");
  EXPECT_EQ(korvallin::testing::file_mode(snapshot), 0600u);
}

TEST_F(DnsTest, NothingToRecordKeepsTheEarlierSnapshot) {
  std::filesystem::create_directories(data);
  write_bytes(snapshot, "[earlier]");
  system.texts["/etc/resolv.conf"] = "# no servers\n";
  snapshot_dns(system, data);
  EXPECT_EQ(read_bytes(snapshot), "[earlier]");
}

TEST_F(DnsTest, RestoreWithoutSnapshotAsksForNothing) {
  for (const char* content : {"", "null", " \n"}) {
    SCOPED_TRACE(content);
    system.calls.clear();
    std::filesystem::create_directories(data);
    if (*content) write_bytes(snapshot, content);
    restore_dns(system, data);
    ASSERT_EQ(system.calls.size(), 1u);
    EXPECT_EQ(system.calls[0].argv, kRoot + " dns-restore");
    EXPECT_EQ(system.calls[0].input, "[]");
    EXPECT_FALSE(std::filesystem::exists(snapshot));
  }
}

TEST_F(DnsTest, RestoreHandsTheSnapshotOnStandardInputOnce) {
  std::filesystem::create_directories(data);
  const std::string saved = R"([{"InterfaceAlias":"eth0","InterfaceIndex":2,"ServerAddresses":["192.168.1.1"]}])";
  write_bytes(snapshot, saved + "\n");
  system.answers[kRoot + " dns-restore"] = {.code = 1};
  restore_dns(system, data);
  ASSERT_EQ(system.argvs(), (std::vector<std::string>{kRoot + " dns-restore", kPkexecRoot + " dns-restore"}));
  EXPECT_EQ(system.calls[0].input, saved);
  EXPECT_EQ(system.calls[1].input, saved);
  EXPECT_FALSE(std::filesystem::exists(snapshot));

  system.calls.clear();
  restore_dns(system, data);
  EXPECT_EQ(system.calls.size(), 1u);
}

}  // namespace
}  // namespace korvallin::vpn::testing
