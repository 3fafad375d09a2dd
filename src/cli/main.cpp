// korvallin-cli [--data-dir DIR] NAME ['JSON']: runs one command through the same state and
// dispatcher as the application window. Prints the answer (exit 0) or the error value (exit 1).
// Events the command emits go to standard error, one JSON object a line.
//
// korvallin-cli [--data-dir DIR] --serve: reads one request a line from standard input
// ({"id", "name", "args"}), runs them concurrently, and writes one line per answer
// ({"id", "ok": true, "value"} or {"id", "ok": false, "error"}) and per event ({"event", "payload"})
// to standard output. The end of input cancels what is still in flight and ends the run.
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/bounded_json.hpp"
#include "host/data_dir.hpp"
#include "host/setup.hpp"

namespace {

using korvallin::shell::AppHandle;
using nlohmann::json;

// One line at a time, whichever thread writes it.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  void write(const json& line) {
    const auto text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard lock(mu_);
    out_ << text << '\n' << std::flush;
  }

 private:
  std::mutex mu_;
  std::ostream& out_;
};

class EventLines final : public AppHandle {
 public:
  explicit EventLines(LineWriter& writer) : writer_(writer) {}
  void emit(std::string_view event, const json& payload) override {
    writer_.write({{"event", event}, {"payload", payload}});
  }
  void show_and_focus_main() override {}

 private:
  LineWriter& writer_;
};

struct CliArgs {
  std::optional<std::string> data_dir;
  bool serve = false;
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
  if (i + 1 == argc && std::string(argv[i]) == "--serve") {
    out.serve = true;
    return out;
  }
  if (i >= argc || argc - i > 2) return std::nullopt;
  out.command = argv[i];
  if (i + 1 < argc) out.payload = argv[i + 1];
  return out;
}

int fail_usage() {
  std::fprintf(stderr, "usage: korvallin-cli [--data-dir DIR] NAME ['JSON arguments']\n"
                       "       korvallin-cli [--data-dir DIR] --serve\n");
  return 2;
}

json answer_value(const std::string& text) {
  auto value = korvallin::parse_bounded_json(text);
  return value ? std::move(*value) : json(text);
}

void not_found(korvallin::shell::Invocation& inv) { inv.reject(json("Command " + inv.name() + " not found").dump()); }

int serve(const korvallin::shell::CommandHandler& handler, LineWriter& out) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = korvallin::parse_bounded_json(line);
    if (!request || !request->is_object() || !request->contains("name") || !(*request)["name"].is_string()) {
      const auto why = request ? std::string("a request is {\"id\", \"name\", \"args\"}") : request.error().display();
      out.write({{"id", nullptr}, {"ok", false}, {"error", why}});
      continue;
    }
    json id = request->value("id", json());
    json args = request->value("args", json::object());
    korvallin::shell::Invocation inv((*request)["name"].get<std::string>(), std::move(args),
                                     [&out, id](bool ok, std::string text) {
                                       out.write({{"id", id}, {"ok", ok}, {ok ? "value" : "error", answer_value(text)}});
                                     });
    if (!handler(inv)) not_found(inv);
  }
  return 0;
}

int run_one(const korvallin::shell::CommandHandler& handler, const CliArgs& args, json payload) {
  std::promise<std::pair<bool, std::string>> answered;
  auto answer = answered.get_future();
  korvallin::shell::Invocation inv(args.command, std::move(payload), [&answered](bool ok, std::string text) {
    answered.set_value({ok, std::move(text)});
  });
  if (!handler(inv)) not_found(inv);
  auto [ok, text] = answer.get();
  std::cout << text << std::endl;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_args(argc, argv);
  if (!args) return fail_usage();

  auto payload = json::parse(args->payload, nullptr, false);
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
  LineWriter events(args->serve ? std::cout : std::cerr);
  auto handler = korvallin::host::setup_app({.data_dir = *data_dir, .app = std::make_shared<EventLines>(events)});
  if (!handler) {
    std::fprintf(stderr, "Failed to setup app: %s\n", handler.error().display().c_str());
    return 101;
  }
  // The handler owns the host: dropping it cancels what is in flight, and every open
  // invocation is answered before this returns.
  int status = args->serve ? serve(*handler, events) : run_one(*handler, *args, std::move(payload));
  *handler = nullptr;
  return status;
}
