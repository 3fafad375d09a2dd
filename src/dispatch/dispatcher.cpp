#include "dispatch/dispatcher.hpp"

#include <malloc.h>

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

namespace {

// Answers with `text`; its length.
std::size_t settle(shell::Invocation& inv, bool ok, std::string text) {
  const std::size_t size = text.size();
  if (ok) inv.resolve(std::move(text));
  else inv.reject(std::move(text));
  return size;
}

constexpr std::size_t kLargeAnswer = std::size_t{4} << 20;

}  // namespace

std::size_t answer(shell::Invocation& inv, const Result<Json>& outcome) {
  if (outcome) return settle(inv, true, to_text(*outcome));
  return settle(inv, false, to_text(outcome.error().serialize()));
}

std::size_t answer(shell::Invocation& inv, const TextResult<Json>& outcome) {
  if (outcome) return settle(inv, true, to_text(*outcome));
  return settle(inv, false, to_text(nlohmann::json(outcome.error())));
}

void release_memory_after(std::size_t answered_bytes, const boost::asio::any_io_executor& executor) {
  if (answered_bytes < kLargeAnswer) return;
  boost::asio::post(executor, [] { ::malloc_trim(0); });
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
