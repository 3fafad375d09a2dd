#include "shell/http_response.hpp"

namespace korvallin::shell {

HttpResponse text_response(int status, std::string text) {
  return HttpResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(text)};
}

}  // namespace korvallin::shell
