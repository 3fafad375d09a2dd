// The answer the shell gives to one request of the page's own origin.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvallin::shell {

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A short plain-text answer for refusals and errors.
HttpResponse text_response(int status, std::string text);

}  // namespace korvallin::shell
