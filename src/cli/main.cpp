// korvallin-cli [--data-dir DIR] NAME ['JSON']: runs one command through the same state and
// dispatcher as the application window. Prints the answer (exit 0) or the error value (exit 1).
// Events the command emits go to standard error, one JSON object a line.
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/data_dir.hpp"
#include "host/setup.hpp"

namespace {

using korvallin::shell::AppHandle;

class StderrEvents final : public AppHandle {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    nlohmann::json line = {{"event", event}, {"payload", payload}};
    std::cerr << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  }
  void show_and_focus_main() override {}
};

struct CliArgs {
  std::optional<std::string> data_dir;
  std::string command;
  std::string payload = "{}";
};

std::optional<CliArgs> parse_args(int argc, char** argv) {
  CliArgs out;
  int i = 1;
  if (i + 1 < argc && std::string(argv[i]) == "--data-dir") {
    out.data_dir = argv[i + 1];
    i += 2;
  }
  if (i >= argc || argc - i > 2) return std::nullopt;
  out.command = argv[i];
  if (i + 1 < argc) out.payload = argv[i + 1];
  return out;
}

int fail_usage() {
  std::fprintf(stderr, "usage: korvallin-cli [--data-dir DIR] NAME ['JSON arguments']\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_args(argc, argv);
  if (!args) return fail_usage();

  auto payload = nlohmann::json::parse(args->payload, nullptr, false);
  if (payload.is_discarded()) {
    std::fprintf(stderr, "arguments are not valid JSON\n");
    return 2;
  }

  auto data_dir = args->data_dir ? korvallin::Result<std::filesystem::path>(*args->data_dir)
                                 : korvallin::host::resolve_data_dir();
  if (!data_dir) {
    std::fprintf(stderr, "%s\n", data_dir.error().display().c_str());
    return 101;
  }
  auto handler = korvallin::host::setup_app({.data_dir = *data_dir, .app = std::make_shared<StderrEvents>()});
  if (!handler) {
    std::fprintf(stderr, "Failed to setup app: %s\n", handler.error().display().c_str());
    return 101;
  }

  std::promise<std::pair<bool, std::string>> answered;
  auto answer = answered.get_future();
  korvallin::shell::Invocation inv(args->command, std::move(payload), [&answered](bool ok, std::string text) {
    answered.set_value({ok, std::move(text)});
  });
  if (!(*handler)(inv)) {
    inv.reject(nlohmann::json("Command " + args->command + " not found").dump());
  }
  auto [ok, text] = answer.get();
  std::cout << text << std::endl;
  return ok ? 0 : 1;
}
