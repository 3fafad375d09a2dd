#include "core/vpn/vpn_status.hpp"

#include <gtest/gtest.h>

#include "secure_fixture.hpp"

namespace korvallin::vpn {
namespace {

using korvallin::testing::TempDir;

TEST(VpnStatus, WritesFileAndAnswerForms) {
  const VpnStatus status{.connected = true, .region = "Netherlands", .server = "TARNIVElkos NL-1"};
  EXPECT_EQ(vpn_status_file_text(status),
            "{\n  \"connected\": true,\n  \"connecting\": false,\n  \"region\": \"Netherlands\",\n"
            "  \"server\": \"TARNIVElkos NL-1\"\n}");
  EXPECT_EQ(vpn_status_to_json(VpnStatus{.error = "Нет сети"}).dump(),
            "{\"connected\":false,\"connecting\":false,\"error\":\"Нет сети\"}");
}

TEST(VpnStatus, ReadsOnlyWellFormedRecords) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<VpnStatus> want;
  };
  const Case cases[] = {
      {"two flags only", R"({"connected":true,"connecting":false})", VpnStatus{.connected = true}},
      {"extra member ignored", R"({"connected":false,"connecting":true,"city":"Amsterdam","x":1})",
       VpnStatus{.connecting = true, .city = "Amsterdam"}},
      {"null error is absent", R"({"connected":false,"connecting":false,"error":null})", VpnStatus{}},
      {"connecting missing", R"({"connected":true,"region":"Netherlands"})", std::nullopt},
      {"flag not boolean", R"({"connected":1,"connecting":false})", std::nullopt},
      {"text of another type", R"({"connected":true,"connecting":false,"address":5})", std::nullopt},
      {"member twice", R"({"connected":true,"connecting":false,"connected":false})", std::nullopt},
      {"twice in a nested object", R"({"connected":true,"connecting":false,"x":{"a":1,"a":2}})", std::nullopt},
      {"not an object", "[]", std::nullopt},
      {"torn", R"({"connected":true,"conn)", std::nullopt},
      {"empty", "", std::nullopt},
      {"comment", "{\"connected\":true,\"connecting\":false} // saved", std::nullopt},
      {"not UTF-8", "{\"connected\":true,\"connecting\":false,\"city\":\"\xff\"}", std::nullopt},
      {"raw NUL byte", std::string(R"({"connected":true,"connecting":false})") + '\0' + "junk", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_vpn_status(c.text), c.want);
  }
}

TEST(VpnStatus, FileRoundTripAndFallBack) {
  TempDir dir;
  const auto data = dir.path() / "data";
  EXPECT_EQ(load_vpn_status(data), VpnStatus{});
  korvallin::testing::write_bytes(data / "vpn_status.json", R"({"connected":true,"region":"X"})");
  EXPECT_EQ(load_vpn_status(data), VpnStatus{});

  const VpnStatus status{.connected = true, .address = "10.8.0.2/32"};
  ASSERT_TRUE(save_vpn_status(data, status));
  EXPECT_EQ(load_vpn_status(data), status);
  EXPECT_EQ(korvallin::testing::file_mode(data / "vpn_status.json"), 0600u);
  EXPECT_EQ(korvallin::testing::entries_of(data), std::vector<std::string>{"vpn_status.json"});
}

}  // namespace
}  // namespace korvallin::vpn
