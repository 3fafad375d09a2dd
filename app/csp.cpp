#include "app/csp.hpp"

#include <algorithm>

namespace korvallin::app {

void ContentSecurityPolicy::extend(std::string_view directive, std::span<const std::string> sources) {
  auto it = std::ranges::find(directives_, directive, &Directive::name);
  if (it == directives_.end()) it = directives_.insert(directives_.end(), Directive{std::string(directive), {}});
  if (std::ranges::find(it->sources, "'self'") == it->sources.end()) it->sources.emplace_back("'self'");
  it->sources.insert(it->sources.end(), sources.begin(), sources.end());
}

std::string ContentSecurityPolicy::text() const {
  std::string out;
  for (const auto& directive : directives_) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) out.append(" ").append(source);
  }
  return out;
}

}  // namespace korvallin::app
