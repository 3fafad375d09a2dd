// What the user typed or pasted, cleaned into a public chat name or an invite token.
#include <gtest/gtest.h>

#include "commands/chat_frame.hpp"

namespace korvallin::commands {
namespace {

TEST(ChatNormalizers, PublicNamesLoseBlanksAtSignsAndTheLinkPrefix) {
  struct Case { const char* typed; const char* name; };
  const Case cases[] = {{"@news", "news"},
                        {"@@news", "news"},
                        {" \t news \xE3\x80\x80", "news"},
                        {"tarnivelkos/news", "news"},
                        {"TARNIVELKOS/news", "news"},
                        {"@tarnivelkos/@news", "news"},
                        {"tarnivelkos/tarnivelkos/news", "tarnivelkos/news"},
                        {"news@", "news@"},
                        {"tarnivelkos/", ""},
                        {"@", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(normalize_public_name(c.typed), c.name);
  }
}

TEST(ChatNormalizers, InviteTokensAreTheLastSegmentOfALink) {
  struct Case { const char* pasted; const char* token; };
  const Case cases[] = {{"ABC123", "ABC123"},
                        {"  ABC123\n", "ABC123"},
                        {"https://example.org/join/ABC123", "ABC123"},
                        {"https://example.org/join/ABC123///", "ABC123"},
                        {"tarnivelkos/join/ABC123?ref=x", "ABC123?ref=x"},
                        {"join/ ABC123 ", "ABC123"},
                        {"///", ""},
                        {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    EXPECT_EQ(normalize_invite_token(c.pasted), c.token);
  }
}

}  // namespace
}  // namespace korvallin::commands
