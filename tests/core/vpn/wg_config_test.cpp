#include "core/vpn/wg_config.hpp"

#include <gtest/gtest.h>

#include "core/vpn/address_text.hpp"

namespace korvallin::vpn {
namespace {

const std::string kPrivate = "d4AbFqcq4mmQVusn9YwmlBpizN3OLG8Ptg4Fx6IhYE0=";
const std::string kServer = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";

Json session(Json extra = Json::object()) {
  Json s{{"address", "10.8.0.2/32"}, {"server_public_key", kServer}, {"endpoint", "vpn.example.com:51820"}};
  for (auto& [key, value] : extra.items()) s[key] = value;
  return s;
}

TEST(WgConfig, FillsTheTemplate) {
  auto text = build_wg_config(kPrivate, session());
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ(*text,
            "[Interface]\nPrivateKey = " + kPrivate +
                "\nAddress = 10.8.0.2/32\nDNS = 1.1.1.1\nMTU = 1280\n\n[Peer]\nPublicKey = " + kServer +
                "\nEndpoint = vpn.example.com:51820\nAllowedIPs = 0.0.0.0/0\nPersistentKeepalive = 25\n");
}

std::string line_of(const std::string& text, const std::string& key) {
  const auto at = text.find("\n" + key + " = ");
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(WgConfig, CleansAllowedIpsAndReadsKeepaliveAndDns) {
  struct Case {
    const char* name;
    Json extra;
    const char* key;
    const char* line;
  };
  const Case cases[] = {
      {"IPv6 range dropped", {{"allowed_ips", "10.0.0.0/8,fd00::/8"}}, "AllowedIPs", "AllowedIPs = 10.0.0.0/8"},
      {"IPv6 alone", {{"allowed_ips", "::/0"}}, "AllowedIPs", "AllowedIPs = 0.0.0.0/0"},
      {"blanks and empty piece", {{"allowed_ips", " 10.0.0.0/8 ,, 192.168.0.0/16 "}}, "AllowedIPs",
       "AllowedIPs = 10.0.0.0/8, 192.168.0.0/16"},
      {"comma alone", {{"allowed_ips", ","}}, "AllowedIPs", "AllowedIPs = 0.0.0.0/0"},
      {"keepalive 0", {{"persistent_keepalive", 0}}, "PersistentKeepalive", "PersistentKeepalive = 0"},
      {"keepalive fraction", {{"persistent_keepalive", 2.5}}, "PersistentKeepalive", "PersistentKeepalive = 25"},
      {"keepalive string", {{"persistent_keepalive", "30"}}, "PersistentKeepalive", "PersistentKeepalive = 25"},
      {"keepalive null", {{"persistent_keepalive", nullptr}}, "PersistentKeepalive", "PersistentKeepalive = 25"},
      {"keepalive at most", {{"persistent_keepalive", 65535}}, "PersistentKeepalive", "PersistentKeepalive = 65535"},
      {"keepalive beyond 64-bit signed", {{"persistent_keepalive", 9223372036854775808ULL}}, "PersistentKeepalive",
       "PersistentKeepalive = 25"},
      {"dns null", {{"dns", nullptr}}, "DNS", "DNS = 1.1.1.1"},
      {"dns empty: no resolver", {{"dns", ""}}, "DNS", "DNS = "},
      {"dns list", {{"dns", "9.9.9.9, 8.8.8.8"}}, "DNS", "DNS = 9.9.9.9, 8.8.8.8"},
      {"address without prefix", {{"address", "10.8.0.2"}}, "Address", "Address = 10.8.0.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = build_wg_config(kPrivate, session(c.extra));
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_EQ(line_of(*text, c.key), c.line);
  }
}

TEST(WgConfig, RefusesMissingAndMalformedValues) {
  struct Case {
    const char* name;
    Json session;
    const char* error;
  };
  Json without_both = session();
  without_both.erase("server_public_key");
  without_both.erase("endpoint");
  const Case cases[] = {
      {"not an object", Json::array(), "vpn session missing address"},
      {"address not a string", session({{"address", 5}}), "vpn session missing address"},
      {"key and endpoint missing", without_both, "vpn session missing server key"},
      {"endpoint null", session({{"endpoint", nullptr}}), "vpn session missing endpoint"},
      {"empty address", session({{"address", ""}}), "vpn session invalid address"},
      {"PostUp through a line feed", session({{"address", "10.8.0.2/32\nPostUp = touch /x"}}), "vpn session invalid address"},
      {"NUL", session({{"address", std::string("10.8.0.2\0", 9)}}), "vpn session invalid address"},
      {"IPv6 address", session({{"address", "fd00::2/128"}}), "vpn session invalid address"},
      {"prefix 33", session({{"address", "10.8.0.2/33"}}), "vpn session invalid address"},
      {"key of 31 bytes", session({{"server_public_key", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="}}),
       "vpn session invalid server_public_key"},
      {"key of 33 bytes", session({{"server_public_key", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}}),
       "vpn session invalid server_public_key"},
      {"port 0", session({{"endpoint", "1.2.3.4:0"}}), "vpn session invalid endpoint"},
      {"port 65536", session({{"endpoint", "1.2.3.4:65536"}}), "vpn session invalid endpoint"},
      {"endpoint with a space", session({{"endpoint", "vpn example.com:51820"}}), "vpn session invalid endpoint"},
      {"IPv6 endpoint", session({{"endpoint", "[fd00::1]:51820"}}), "vpn session invalid endpoint"},
      {"dns with a command", session({{"dns", "1.1.1.1\nPostUp = id"}}), "vpn session invalid dns"},
      {"dns IPv6", session({{"dns", "2606:4700::1111"}}), "vpn session invalid dns"},
      {"dns name", session({{"dns", "resolver.example"}}), "vpn session invalid dns"},
      {"allowed ips with a tab inside", session({{"allowed_ips", "10.0.0.0/8\t"}}), "vpn session invalid allowed_ips"},
      {"allowed ips not a range", session({{"allowed_ips", "10.0.0.1"}}), "vpn session invalid allowed_ips"},
      {"keepalive negative", session({{"persistent_keepalive", -1}}), "vpn session invalid persistent_keepalive"},
      {"keepalive above 65535", session({{"persistent_keepalive", 65536}}), "vpn session invalid persistent_keepalive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = build_wg_config(kPrivate, c.session);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().display(), c.error);
  }
}

TEST(WgConfig, RootReadsBackExactlyWhatWasBuilt) {
  auto text = build_wg_config(kPrivate, session({{"dns", "9.9.9.9, 8.8.8.8"}, {"persistent_keepalive", 15}}));
  ASSERT_TRUE(text);
  auto config = parse_wg_config(*text);
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(config->dns, "9.9.9.9, 8.8.8.8");
  EXPECT_EQ(config->keepalive, 15);
  EXPECT_EQ(render_wg_config(*config), *text);
  const std::string without_dns = render_wg_config(*config, false);
  EXPECT_EQ(without_dns.find("DNS"), std::string::npos);
  EXPECT_NE(without_dns.find("\nMTU = 1280\n"), std::string::npos);
}

TEST(WgConfig, RootRefusesAnythingElse) {
  const std::string good = *build_wg_config(kPrivate, session());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"PostUp added", replaced("MTU = 1280\n", "MTU = 1280\nPostUp = touch /tmp/owned\n")},
      {"unknown key", replaced("[Peer]\n", "[Peer]\nPresharedKey = " + kServer + "\n")},
      {"control character", replaced("Address = 10.8.0.2/32", "Address = 10.8.0.2/32\r")},
      {"table changed", replaced("MTU = 1280", "Table = off")},
      {"bad private key", replaced(kPrivate, "x")},
      {"bad endpoint", replaced("vpn.example.com:51820", "vpn.example.com")},
      {"keepalive not a number", replaced("PersistentKeepalive = 25", "PersistentKeepalive = 2 5")},
      {"keepalive negative", replaced("PersistentKeepalive = 25", "PersistentKeepalive = -1")},
      {"keepalive above 65535", replaced("PersistentKeepalive = 25", "PersistentKeepalive = 65536")},
      {"keepalive with a leading zero", replaced("PersistentKeepalive = 25", "PersistentKeepalive = 025")},
      {"text after the end", good + "\n"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = parse_wg_config(c.text);
    ASSERT_FALSE(config);
    EXPECT_TRUE(config.error().display().starts_with("vpn config invalid")) << config.error().display();
  }
}

TEST(AddressText, AcceptsOnlyCanonicalForms) {
  EXPECT_TRUE(is_ipv4_address("0.0.0.0"));
  EXPECT_TRUE(is_ipv4_address("255.255.255.255"));
  for (const char* bad : {"256.0.0.1", "01.2.3.4", "1.2.3", "1.2.3.4.5", "1.2.3.4 ", "+1.2.3.4", ""})
    EXPECT_FALSE(is_ipv4_address(bad)) << bad;
  EXPECT_TRUE(is_endpoint("203.0.113.5:65535"));
  EXPECT_FALSE(is_endpoint("-host:51820"));
  EXPECT_FALSE(is_endpoint(":51820"));
}

}  // namespace
}  // namespace korvallin::vpn
