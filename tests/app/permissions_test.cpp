// Which command-group commands the main window may invoke.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "app/context.hpp"
#include "app/fixture_context.hpp"

namespace korvallin::app {
namespace {

struct Case {
  const char* name;
  const char* window;
  bool allowed;
};

constexpr Case kCases[] = {
    {"plugin:korvallin-mobile|get_fcm_token", "main", true},
    {"plugin:global-shortcut|register", "main", true},
    {"plugin:global-shortcut|unregister", "main", true},
    {"plugin:global-shortcut|is_registered", "main", true},
    {"plugin:deep-link|get_current", "main", true},
    {"plugin:event|listen", "main", true},
    {"plugin:event|emit_to", "main", true},
    {"plugin:korvallin-mobile|getPendingCall", "main", true},
    {"plugin:korvallin-mobile|get_pending_call", "main", true},
    {"plugin:korvallin-mobile|setup_push", "main", true},
    {"plugin:korvallin-mobile|stopIncomingCallAlert", "main", true},
    // In the group's manifest but outside the granted sets.
    {"plugin:global-shortcut|unregister_all", "main", false},
    {"plugin:global-shortcut|register_all", "main", false},
    {"plugin:deep-link|register", "main", false},
    {"plugin:korvallin-mobile|start_screen_capture", "main", false},
    {"plugin:korvallin-mobile|stop_screen_capture", "main", false},
    {"plugin:korvallin-mobile|is_screen_capture_supported", "main", false},
    // Handled by the group, but no permission names them.
    {"plugin:korvallin-mobile|share_text", "main", false},
    {"plugin:korvallin-mobile|open_url", "main", false},
    {"plugin:korvallin-mobile|save_image_to_gallery", "main", false},
    // Only the twins the manifest lists exist.
    {"plugin:korvallin-mobile|getFcmToken", "main", false},
    {"plugin:korvallin-mobile|checkCameraPermission", "main", false},
    // Core groups this shell offers no commands of.
    {"plugin:window|title", "main", false},
    {"plugin:core:event|listen", "main", false},
    {"plugin:app|version", "main", false},
    // Any other window, and names that are no group command.
    {"plugin:korvallin-mobile|get_fcm_token", "settings", false},
    {"plugin:event|listen", "mainx", false},
    {"plugin:event|listen", "", false},
    {"app_version", "main", false},
    {"plugin:event|listen ", "main", false},
};

TEST(PermissionsTest, MainWindowGrants) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.window);
    EXPECT_EQ(fixture_context().plugin_command_allowed(c.name, c.window), c.allowed);
  }
}

TEST(PermissionsTest, AllowedNamesPerGroup) {
  const auto table = AccessTable::resolve(shell_manifests(), main_window_capability(), {"main"});
  const auto names = table.allowed_names();
  const auto in_group = [&](std::string_view prefix) {
    return std::ranges::count_if(names, [&](std::string_view n) { return n.starts_with(prefix); });
  };
  EXPECT_EQ(names.size(), 54u);
  EXPECT_EQ(in_group("plugin:korvallin-mobile|"), 46);
  EXPECT_EQ(in_group("plugin:event|"), 4);
  EXPECT_EQ(in_group("plugin:global-shortcut|"), 3);
  EXPECT_EQ(in_group("plugin:deep-link|"), 1);
}

TEST(PermissionsTest, MobileManifestShape) {
  const auto manifests = shell_manifests();
  const auto mobile = std::ranges::find(manifests, "korvallin-mobile", &PermissionManifest::group);
  ASSERT_NE(mobile, manifests.end());
  EXPECT_EQ(mobile->permissions.size(), 34u);
  EXPECT_EQ(mobile->default_set.size(), 31u);
  const auto twins = std::ranges::count_if(mobile->permissions, [](const auto& p) { return p.commands.size() == 2; });
  EXPECT_EQ(twins, 15);
  const auto setup = std::ranges::find(mobile->permissions, "allow-set-telecom-call-active", &CommandPermission::id);
  ASSERT_NE(setup, mobile->permissions.end());
  EXPECT_EQ(setup->commands, (std::vector<std::string>{"setTelecomCallActive", "set_telecom_call_active"}));
}

TEST(PermissionsTest, WindowPatternsAreGlobs) {
  const auto table = AccessTable::resolve(shell_manifests(), {{"deep-link", "default"}}, {"pop-*", "tab?"});
  EXPECT_TRUE(table.allows("plugin:deep-link|get_current", "pop-"));
  EXPECT_TRUE(table.allows("plugin:deep-link|get_current", "pop-up"));
  EXPECT_TRUE(table.allows("plugin:deep-link|get_current", "tab1"));
  EXPECT_FALSE(table.allows("plugin:deep-link|get_current", "tab12"));
  EXPECT_FALSE(table.allows("plugin:deep-link|get_current", "main"));
}

TEST(PermissionsTest, QualifiedNamesDropCorePrefix) {
  EXPECT_EQ(qualified_name("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(qualified_name("korvallin-mobile", "get_fcm_token"), "plugin:korvallin-mobile|get_fcm_token");
}

}  // namespace
}  // namespace korvallin::app
