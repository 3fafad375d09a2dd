#include "dispatch/dispatcher.hpp"

#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <memory>

namespace korvallin::dispatch {
namespace {

// A value that cannot be written (invalid UTF-8, say) is answered by the writer's failure text.
template <class J>
std::string to_text(const J& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return nlohmann::json(e.what()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

}  // namespace

std::string invalid_args_text(std::string_view command, const ArgError& e) {
  return to_text(nlohmann::json(fmt::format("invalid args `{}` for command `{}`: {}", e.key, command, e.reason)));
}

void answer(shell::Invocation& inv, const Result<Json>& outcome) {
  if (outcome) inv.resolve(to_text(*outcome));
  else inv.reject(to_text(outcome.error().serialize()));
}

void answer(shell::Invocation& inv, const TextResult<Json>& outcome) {
  if (outcome) inv.resolve(to_text(*outcome));
  else inv.reject(to_text(nlohmann::json(outcome.error())));
}

void answer_exception(shell::Invocation& inv, std::string_view command, std::exception_ptr error) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "command `%.*s` failed: %s\n", static_cast<int>(command.size()), command.data(), what.c_str());
  inv.reject(to_text(AppError::other(fmt::format("command `{}` failed: {}", command, what)).serialize()));
}

void Dispatcher::add(std::string_view name, Runner run) {
  auto [it, inserted] = table_.try_emplace(std::string(name), std::move(run));
  if (!inserted) {
    // Two families claiming one name is a build mistake, not a runtime condition.
    std::fprintf(stderr, "command registered twice: %s\n", it->first.c_str());
    std::terminate();
  }
}

bool Dispatcher::dispatch(shell::Invocation& inv) const {
  auto it = table_.find(std::string_view(inv.name()));
  if (it == table_.end()) return false;
  it->second(std::make_shared<shell::Invocation>(std::move(inv)));
  return true;
}

}  // namespace korvallin::dispatch
