// Prepares an HTML page for embedding: style nonce placeholders in, inline script texts out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvallin::app::gen {

struct ScannedPage {
  std::string html;                         // the page as it will be served
  std::vector<std::string> inline_scripts;  // texts of script elements without src, in page order
};

// Gives every <style> element a nonce attribute holding the style placeholder and collects
// the inline scripts exactly as they read in the rewritten page. Line ends become "\n", as the
// browser's parser makes them; comments are left alone.
ScannedPage scan_page(std::string_view html);

}  // namespace korvallin::app::gen
