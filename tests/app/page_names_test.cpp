// The page and the host name the same commands and events: the page's name tables, read from its source, against
// the commands a real setup registers, the group commands the window is granted and the events the host sends.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/access_table.hpp"
#include "app/config.hpp"
#include "core/secure/secure_fixture.hpp"
#include "host/setup.hpp"
#include "page_name_table.hpp"
#include "user_folders.hpp"

namespace korvallin::testing {
namespace {

using Names = std::set<std::string, std::less<>>;

enum class Only { host_command, page_command, page_event };

struct OneSided {
  std::string_view name;
  Only only;
  std::string_view why;
};

constexpr std::string_view kWalletWithoutScreen = "the wallet has no screen in this build; the headless runner reaches it";
constexpr std::string_view kHostCalls = "the host's own calls: the headless runner and the call tests drive them";
constexpr std::string_view kNoAliasScreen = "no screen edits the aliases; the headless runner reaches them";
constexpr std::string_view kWebOnly = "web mode alone has it: the host has no such command";
constexpr std::string_view kAndroidHost = "only the Android host's mobile plugin sends it";

// Every name that one side has and the other lacks on purpose. A name here that is not one-sided fails too, so the
// list holds only what is still true.
constexpr OneSided kOneSided[] = {
    {"call_engine_accept", Only::host_command, kHostCalls},
    {"call_engine_get_media_state", Only::host_command, kHostCalls},
    {"call_engine_get_session", Only::host_command, kHostCalls},
    {"call_engine_handle_signal", Only::host_command, kHostCalls},
    {"call_engine_hangup", Only::host_command, kHostCalls},
    {"call_engine_list_audio_devices", Only::host_command, kHostCalls},
    {"call_engine_reject", Only::host_command, kHostCalls},
    {"call_engine_set_audio_devices", Only::host_command, kHostCalls},
    {"call_engine_set_muted", Only::host_command, kHostCalls},
    {"call_engine_set_speaker", Only::host_command, kHostCalls},
    {"call_engine_start_outgoing", Only::host_command, kHostCalls},
    {"call_engine_toggle_camera", Only::host_command, kHostCalls},
    {"call_engine_toggle_screen_share", Only::host_command, kHostCalls},
    {"client_platform", Only::host_command, "the page knows its platform without asking the host"},
    {"delete_draft", Only::host_command, "the page clears a draft by saving an empty text"},
    {"list_my_aliases", Only::host_command, kNoAliasScreen},
    {"set_my_aliases", Only::host_command, kNoAliasScreen},
    {"wallet_acknowledge_transfer", Only::host_command, kWalletWithoutScreen},
    {"wallet_antifraud_status", Only::host_command, kWalletWithoutScreen},
    {"wallet_backup_register_seed_verifier", Only::host_command, kWalletWithoutScreen},
    {"wallet_backup_restore", Only::host_command, kWalletWithoutScreen},
    {"wallet_backup_status", Only::host_command, kWalletWithoutScreen},
    {"wallet_backup_upload", Only::host_command, kWalletWithoutScreen},
    {"wallet_biometric_available", Only::host_command, kWalletWithoutScreen},
    {"wallet_create", Only::host_command, kWalletWithoutScreen},
    {"wallet_custodial_deposit_intent", Only::host_command, kWalletWithoutScreen},
    {"wallet_custodial_status", Only::host_command, kWalletWithoutScreen},
    {"wallet_device_id", Only::host_command, kWalletWithoutScreen},
    {"wallet_ensure_unlocked", Only::host_command, kWalletWithoutScreen},
    {"wallet_generate_seed_preview", Only::host_command, kWalletWithoutScreen},
    {"wallet_get_address", Only::host_command, kWalletWithoutScreen},
    {"wallet_get_balance", Only::host_command, kWalletWithoutScreen},
    {"wallet_get_history", Only::host_command, kWalletWithoutScreen},
    {"wallet_lock", Only::host_command, kWalletWithoutScreen},
    {"wallet_restore", Only::host_command, kWalletWithoutScreen},
    {"wallet_send", Only::host_command, kWalletWithoutScreen},
    {"wallet_status", Only::host_command, kWalletWithoutScreen},
    {"wallet_ton_usdt_send_quote", Only::host_command, kWalletWithoutScreen},
    {"wallet_trc_usdt_send_quote", Only::host_command, kWalletWithoutScreen},
    {"wallet_unlock", Only::host_command, kWalletWithoutScreen},
    {"get_web_push_config", Only::page_command, kWebOnly},
    {"redeem_friend_invite", Only::page_command, kWebOnly},
    {"plugin:korvallin-mobile|app_background", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|app_foreground", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|call_action", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|fcm_token", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|pending_call_unlock", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|push_opened", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|push_received", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|screen_capture_frame", Only::page_event, kAndroidHost},
    {"plugin:korvallin-mobile|telecom_call_event", Only::page_event, kAndroidHost},
};

Names one_sided(Only only) {
  Names out;
  for (const auto& entry : kOneSided)
    if (entry.only == only) out.emplace(entry.name);
  return out;
}

// Each listed name stands on its side alone.
void expect_one_sided(Only only, const Names& own, const Names& other) {
  for (const auto& entry : kOneSided) {
    if (entry.only != only) continue;
    EXPECT_TRUE(own.contains(entry.name) && !other.contains(entry.name))
        << entry.name << " is listed in kOneSided (" << entry.why << "), but it is not one-sided";
  }
}

Names minus(const Names& a, const Names& b) {
  Names out;
  std::ranges::set_difference(a, b, std::inserter(out, out.end()));
  return out;
}

const fs::path kFrontend = FRONTEND_DIR;
const fs::path kPageSource = kFrontend / "src";
const fs::path kHostSource = HOST_SRC_DIR;

// A source file's text, CRLF read as LF; a file that cannot be read fails the test.
std::string source_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << file;
  std::stringstream text;
  text << in.rdbuf();
  return lf_text(text.str());
}

// Every file under `dirs` whose name ends in one of `endings`.
std::vector<fs::path> files_under(std::initializer_list<fs::path> dirs, std::initializer_list<std::string_view> endings) {
  std::vector<fs::path> out;
  for (const auto& dir : dirs)
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && std::ranges::any_of(endings, [&](auto e) { return entry.path().string().ends_with(e); }))
        out.push_back(entry.path());
  std::ranges::sort(out);
  return out;
}

// The union of the page's tables; a table that cannot be read fails the test.
Names page_names(std::initializer_list<std::pair<const char*, const char*>> tables) {
  Names out;
  for (const auto& [file, table] : tables) {
    auto names = read_page_name_table(source_text(kPageSource / file), table);
    EXPECT_TRUE(names.has_value()) << file << ": " << names.error();
    if (names) out.insert(names->begin(), names->end());
  }
  return out;
}

constexpr std::string_view kGroupPrefix = "plugin:";

class PageNamesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  NoKeyringEnv no_keyring_{dir_.path()};
  ScratchUserFolders user_folders_{dir_.path()};
  // Nothing is asked of the server while no one is signed in; a closed loopback port all the same.
  ScopedEnv server_{"KORVALLIN_SERVER_URL", "http://127.0.0.1:9"};
};

TEST_F(PageNamesTest, ThePageCallsTheHostsCommandsAndOnlyThose) {
  const Names page = page_names({{"core/api/commands.ts", "COMMAND_NAMES"},
                                 {"core/api/commands.ts", "WRAPPER_ONLY_COMMAND_NAMES"},
                                 {"core/transport/hostCommands.ts", "HOST_COMMAND_NAMES"}});
  auto registered = host::app_command_names({.data_dir = dir_.path() / "data", .app = nullptr});
  ASSERT_TRUE(registered.has_value()) << registered.error().display();
  const Names host(registered->begin(), registered->end());

  Names page_own;
  std::vector<std::string> groups;
  for (const auto& name : page) {
    if (name.starts_with(kGroupPrefix)) groups.push_back(name);
    else page_own.insert(name);
  }
  EXPECT_EQ(minus(minus(page_own, host), one_sided(Only::page_command)), Names{})
      << "the page calls these, the host does not register them";
  EXPECT_EQ(minus(minus(host, page_own), one_sided(Only::host_command)), Names{})
      << "the host registers these, the page never calls them: call them, or list them in kOneSided with the reason";
  expect_one_sided(Only::page_command, page_own, host);
  expect_one_sided(Only::host_command, host, page_own);

  const std::string window(app::kMainWindowLabel);
  const auto access = app::AccessTable::resolve(app::shell_manifests(), app::main_window_capability(), {window});
  ASSERT_FALSE(groups.empty());
  for (const auto& name : groups) EXPECT_TRUE(access.allows(name, window)) << name << ": a group command the window may not call";
}

TEST_F(PageNamesTest, ThePageHearsTheEventsTheHostSends) {
  const Names page = page_names({{"core/transport/hostEventNames.ts", "HOST_EVENT_NAMES"}});
  // What the host sends for the page to hear: its named event constants, wherever a header defines one. The call
  // engine's events serve whoever drives the engine and have no such constant.
  Names host;
  for (const auto& header : files_under({kHostSource}, {".hpp"})) {
    auto names = read_event_constants(source_text(header));
    EXPECT_TRUE(names.has_value()) << header << ": " << names.error();
    if (names) host.insert(names->begin(), names->end());
  }
  ASSERT_TRUE(host.contains("ws_event")) << "no event constants read under " << kHostSource;
  EXPECT_EQ(minus(minus(page, host), one_sided(Only::page_event)), Names{})
      << "the page listens for these, the host never sends them";
  EXPECT_EQ(minus(host, page), Names{}) << "the host sends these, the page does not listen";
  expect_one_sided(Only::page_event, page, host);
}

// A union type of command or host event names, wherever the page or its tests declare one.
const std::regex kNameUnion(R"(\btype\s+(\w*CommandName|HostEventName)\s*=)");
// A name type joined to a quoted name in place: a parameter or member typed `HostCommandName | 'x'`.
const std::regex kLiteralBeside(R"((CommandName|HostEventName)\s*\|\s*['"`]|['"`]\s*\|\s*\w*(CommandName|HostEventName)\b)");
constexpr std::string_view kNameTables[] = {"COMMAND_NAMES", "WRAPPER_ONLY_COMMAND_NAMES", "HOST_COMMAND_NAMES", "HOST_EVENT_NAMES"};

// Every union of names is built of the tables the test reads, so a name cannot reach the host around them.
TEST(PageNameUnionsTest, EveryUnionOfNamesIsBuiltOfTheTables) {
  std::map<std::string, std::vector<UnionMember>> unions;
  for (const auto& file : files_under({kPageSource, kFrontend / "testing"}, {".ts", ".svelte"})) {
    const std::string text = source_text(file);
    for (std::sregex_iterator it(text.begin(), text.end(), kNameUnion), end; it != end; ++it) {
      const std::string type = (*it)[1].str();
      auto members = read_page_name_union(text, type);
      EXPECT_TRUE(members.has_value()) << file << ": " << type << ": " << members.error();
      if (members) {
        EXPECT_TRUE(unions.emplace(type, std::move(*members)).second) << type << " is declared twice";
      }
    }
    std::smatch beside;
    EXPECT_FALSE(std::regex_search(text, beside, kLiteralBeside))
        << file << ": `" << beside.str() << "`: a name joined to a name type in place; add it to its table";
  }
  for (const char* type : {"CommandName", "WrapperCommandName", "HostCommandName", "HostEventName"})
    EXPECT_TRUE(unions.contains(type)) << type << " not found";
  for (const auto& [type, members] : unions) {
    for (const auto& member : members) {
      if (member.kind == UnionMember::Kind::table) {
        EXPECT_TRUE(std::ranges::find(kNameTables, member.name) != std::end(kNameTables))
            << type << ": " << member.name << " is no table the test reads";
      } else {
        EXPECT_TRUE(unions.contains(member.name)) << type << ": " << member.name << " is no union of names";
      }
    }
  }
}

// A text a reader must refuse, named for what is wrong with it.
struct RefusedText {
  const char* name;
  const char* text;
};

template <std::size_t N, class Read>
void expect_refused(const RefusedText (&cases)[N], Read read) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read(c.text).has_value());
  }
}

TEST(PageNameTableTest, ReadsThePlainFormAndRefusesAnyOther) {
  const auto plain = read_page_name_table("x;\nexport const T = [\n  'a_b', 'plugin:g|c',\n  'deep-link://x',\n] as const;\n", "T");
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(*plain, (std::vector<std::string>{"a_b", "plugin:g|c", "deep-link://x"}));

  constexpr RefusedText kRefused[] = {
      {"absent", "export const U = ['a'] as const;"},
      {"two tables", "export const T = ['a'] as const;\nexport const T = ['b'] as const;"},
      {"a comment", "export const T = [\n  // x\n  'a',\n] as const;"},
      {"a spread", "export const T = [...U, 'a'] as const;"},
      {"double quotes", "export const T = [\"a\"] as const;"},
      {"no as const", "export const T = ['a'];"},
      {"no comma", "export const T = ['a' 'b'] as const;"},
      {"a name twice", "export const T = ['a', 'a'] as const;"},
      {"a capital", "export const T = ['A'] as const;"},
      {"empty", "export const T = [] as const;"},
      {"unterminated", "export const T = ['a', 'b"},
      {"unended", "export const T = ['a',"},
  };
  expect_refused(kRefused, [](const char* text) { return read_page_name_table(text, "T"); });
}

TEST(PageNameTableTest, ReadsCrlfAsLfAndShowsAStrayCharacterByItsCode) {
  const auto crlf = read_page_name_table(lf_text("x;\r\nexport const T = [\r\n  'a', 'b',\r\n] as const;\r\n"), "T");
  ASSERT_TRUE(crlf.has_value()) << crlf.error();
  EXPECT_EQ(*crlf, (std::vector<std::string>{"a", "b"}));

  const auto stray = read_page_name_table(lf_text("export const T = [\r  'a',\n] as const;"), "T");
  ASSERT_FALSE(stray.has_value());
  EXPECT_EQ(stray.error(), "character 0x0D at line 1");
}

TEST(PageNameTableTest, ReadsAUnionOfTablesAndUnionsAndRefusesAnyOtherMember) {
  using Kind = UnionMember::Kind;
  const auto plain = read_page_name_union("export type N = (typeof T)[number];\nexport type W = N |\n  (typeof U)[number];", "W");
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(*plain, (std::vector<UnionMember>{{Kind::type, "N"}, {Kind::table, "U"}}));

  constexpr RefusedText kRefused[] = {
      {"a name in place", "export type W = N | 'extra_command';"},
      {"a name first", "export type W = 'extra_command' | N;"},
      {"any text", "export type W = N | string;"},
      {"not exported", "type W = N;"},
      {"twice", "export type W = N;\nexport type W = M;"},
      {"another index", "export type W = (typeof T)[0];"},
      {"unended", "export type W = N |"},
  };
  expect_refused(kRefused, [](const char* text) { return read_page_name_union(text, "W"); });
}

TEST(PageNameTableTest, ReadsTheHostsEventConstants) {
  const auto names = read_event_constants(
      "inline constexpr std::string_view kFrameEvent = \"ws_event\";\n"
      "constexpr int kOther = 3;\ninline constexpr const char* kProgressEvent = \"update-download-progress\";");
  ASSERT_TRUE(names.has_value()) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"ws_event", "update-download-progress"}));
  EXPECT_FALSE(read_event_constants("inline constexpr std::string_view kMadeEvent = prefix + \"x\";").has_value());
}

}  // namespace
}  // namespace korvallin::testing
