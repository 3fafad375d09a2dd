// The generator's page preparation and hash sources.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/asset_gen/digest.hpp"
#include "app/asset_gen/page_scan.hpp"
#include "app/frontend_assets.hpp"

namespace korvallin::app::gen {
namespace {

const std::string kNonce = " nonce=\"" + std::string(kStyleNoncePlaceholder) + "\"";

struct Case {
  const char* name;
  std::string html;
  std::string want_html;
  std::vector<std::string> want_scripts;
};

TEST(PageScanTest, StylesGetPlaceholderAndInlineScriptsAreCollected) {
  const Case cases[] = {
      {"style", "<style>a{}</style>", "<style" + kNonce + ">a{}</style>", {}},
      {"style with attributes, any case", "<STYLE media='x>y'>a{}</STYLE>", "<STYLE" + kNonce + " media='x>y'>a{}</STYLE>", {}},
      {"inline script", "<script>let a = 1;</script>", "<script>let a = 1;</script>", {"let a = 1;"}},
      {"module script with src", "<script type=\"module\" src=\"/a.js\"></script>", "<script type=\"module\" src=\"/a.js\"></script>", {}},
      {"src with stray content", "<script SRC=/a.js> </script>", "<script SRC=/a.js> </script>", {}},
      {"data-src is not src", "<script data-src=\"x\">go()</script>", "<script data-src=\"x\">go()</script>", {"go()"}},
      {"quoted '>' in start tag", "<script data-x=\"a>b\">go()</script>", "<script data-x=\"a>b\">go()</script>", {"go()"}},
      {"markup inside a script stays text", "<script>s = '<style>'</script>", "<script>s = '<style>'</script>", {"s = '<style>'"}},
      {"comment left alone", "<!-- <style>x</style> --><p>", "<!-- <style>x</style> --><p>", {}},
      {"markup inside an attribute value", "<div title=\"<style>\">x</div>", "<div title=\"<style>\">x</div>", {}},
      {"lone angle bracket", "a < b <style>c</style>", "a < b <style" + kNonce + ">c</style>", {}},
      {"similar tag names", "<styles></styles><scripted>x</scripted>", "<styles></styles><scripted>x</scripted>", {}},
      {"two scripts in order", "<script>one</script><p><script>two</script>", "<script>one</script><p><script>two</script>", {"one", "two"}},
      {"unclosed script", "<script>tail", "<script>tail", {"tail"}},
      {"empty script", "<script></script>", "<script></script>", {}},
      {"line ends as the browser reads them", "<p>\r\n<script>a;\r\nb;\rc;</script>", "<p>\n<script>a;\nb;\nc;</script>", {"a;\nb;\nc;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = scan_page(c.html);
    EXPECT_EQ(page.html, c.want_html);
    EXPECT_EQ(page.inline_scripts, c.want_scripts);
  }
}

TEST(PageScanTest, HashSourceIsBase64OfSha256) {
  EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(sha256_source("").size(), 53u);
}

}  // namespace
}  // namespace korvallin::app::gen
