// fixture-dump PATH: prints the fixture's answer to one request path as JSON {mime, csp, body}
// (body Base64), or {} when nothing answers. Serves the browser test of the page policy.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/fixture_context.hpp"
#include "core/encoding/base64.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto asset = korvallin::app::fixture_context().resolve_asset(argv[1]);
  nlohmann::json answer = nlohmann::json::object();
  if (asset) {
    answer = {{"mime", asset->mime}, {"body", korvallin::encoding::base64_encode(asset->body)}};
    if (asset->csp) answer["csp"] = *asset->csp;
  }
  std::cout << answer.dump() << '\n';
  return 0;
}
