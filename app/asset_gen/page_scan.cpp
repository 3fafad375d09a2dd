#include "app/asset_gen/page_scan.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/frontend_assets.hpp"

namespace korvallin::app::gen {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  return std::ranges::equal(text.substr(at, word.size()), word, {}, lower);
}

std::size_t find_nocase(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    if (starts_with_nocase(text, at, word)) return at;
  }
  return std::string_view::npos;
}

// The raw-text element whose start tag begins at `lt` ("style" or "script"), if any.
std::optional<std::string_view> raw_text_tag(std::string_view html, std::size_t lt) {
  for (std::string_view name : {std::string_view("style"), std::string_view("script")}) {
    const std::size_t after = lt + 1 + name.size();
    if (!starts_with_nocase(html, lt + 1, name) || after >= html.size()) continue;
    const char next = html[after];
    if (is_space(next) || next == '>' || next == '/') return name;
  }
  return std::nullopt;
}

// Index of the '>' that closes the start tag at `lt`, skipping quoted attribute values.
std::size_t start_tag_end(std::string_view html, std::size_t lt) {
  char quote = 0;
  for (std::size_t at = lt; at < html.size(); ++at) {
    const char c = html[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Whether the start tag text (between the element name and '>') names attribute `name`.
bool has_attribute(std::string_view attributes, std::string_view name) {
  std::size_t at = 0;
  while (at < attributes.size()) {
    while (at < attributes.size() && (is_space(attributes[at]) || attributes[at] == '/')) ++at;
    const std::size_t begin = at;
    while (at < attributes.size() && !is_space(attributes[at]) && attributes[at] != '=' && attributes[at] != '/') ++at;
    if (at > begin && starts_with_nocase(attributes, begin, name) && at - begin == name.size()) return true;
    if (at < attributes.size() && attributes[at] == '=') {
      ++at;
      while (at < attributes.size() && is_space(attributes[at])) ++at;
      const char quote = at < attributes.size() ? attributes[at] : 0;
      if (quote == '"' || quote == '\'') {
        const std::size_t close = attributes.find(quote, at + 1);
        at = close == std::string_view::npos ? attributes.size() : close + 1;
      } else {
        while (at < attributes.size() && !is_space(attributes[at])) ++at;
      }
    }
  }
  return false;
}

// Just past the construct at `lt` that is copied unchanged: a comment, an ordinary tag (whose
// quoted values may hold '<') or a lone '<'.
std::size_t skip_plain_markup(std::string_view html, std::size_t lt) {
  if (html.substr(lt).starts_with("<!--")) {
    const std::size_t close = html.find("-->", lt + 4);
    return close == std::string_view::npos ? html.size() : close + 3;
  }
  if (lt + 1 < html.size() && std::isalpha(static_cast<unsigned char>(html[lt + 1]))) {
    const std::size_t gt = start_tag_end(html, lt);
    return gt == std::string_view::npos ? html.size() : gt + 1;
  }
  return lt + 1;
}

struct StartTag {
  std::size_t lt, gt;
  std::string_view name;  // "style" or "script"
};

// Copies a style or script element up to its end tag, giving a style the nonce placeholder and
// keeping the text of an inline script; answers where the end tag starts.
std::size_t take_raw_text_element(std::string_view html, StartTag tag, ScannedPage& page) {
  const std::size_t name_end = tag.lt + 1 + tag.name.size();
  page.html.append(html.substr(tag.lt, name_end - tag.lt));
  if (tag.name == "style") page.html.append(" nonce=\"").append(kStyleNoncePlaceholder).append("\"");
  // Raw text runs to the matching end tag; nothing inside it is markup.
  const std::size_t close = find_nocase(html, std::string("</").append(tag.name), tag.gt + 1);
  const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
  const std::string_view content = html.substr(tag.gt + 1, content_end - tag.gt - 1);
  const std::string_view attributes = html.substr(name_end, tag.gt - name_end);
  if (tag.name == "script" && !content.empty() && !has_attribute(attributes, "src")) {
    page.inline_scripts.emplace_back(content);
  }
  page.html.append(html.substr(name_end, content_end - name_end));
  return content_end;
}

// What an HTML parser does to line ends before anything else; the browser hashes scripts after it.
std::string normalize_newlines(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  for (std::size_t at = 0; at < html.size(); ++at) {
    if (html[at] != '\r') {
      out += html[at];
      continue;
    }
    out += '\n';
    if (at + 1 < html.size() && html[at + 1] == '\n') ++at;
  }
  return out;
}

}  // namespace

ScannedPage scan_page(std::string_view raw_html) {
  const std::string normalized = normalize_newlines(raw_html);
  const std::string_view html = normalized;
  ScannedPage page;
  page.html.reserve(html.size() + 64);
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t lt = html.find('<', at);
    if (lt == std::string_view::npos) break;
    page.html.append(html.substr(at, lt - at));
    const auto tag = raw_text_tag(html, lt);
    const std::size_t gt = tag ? start_tag_end(html, lt) : std::string_view::npos;
    if (gt != std::string_view::npos) {
      at = take_raw_text_element(html, {lt, gt, *tag}, page);
      continue;
    }
    at = skip_plain_markup(html, lt);
    page.html.append(html.substr(lt, at - lt));
  }
  page.html.append(html.substr(std::min(at, html.size())));
  return page;
}

}  // namespace korvallin::app::gen
