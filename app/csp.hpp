// A content-security policy kept as ordered directives, so pages can extend it per response.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvallin::app {

class ContentSecurityPolicy {
 public:
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };

  explicit ContentSecurityPolicy(std::vector<Directive> directives) : directives_(std::move(directives)) {}

  const std::vector<Directive>& directives() const { return directives_; }

  // Appends `sources` to the directive, adding it when missing; the directive then lists 'self',
  // so nonces and hashes never take away same-origin loads.
  void extend(std::string_view directive, std::span<const std::string> sources);

  // Directives joined by "; ", sources by one space.
  std::string text() const;

 private:
  std::vector<Directive> directives_;
};

}  // namespace korvallin::app
