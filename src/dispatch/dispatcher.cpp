#include "dispatch/dispatcher.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <memory>

#include <boost/asio/steady_timer.hpp>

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

// How long commands must be quiet, and how much the arenas must hold free, before memory goes back.
constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr std::size_t kWorthReleasing = std::size_t{8} << 20;

// Counts command ends: a release goes ahead only if no command ended after the one that scheduled it.
std::atomic<std::uint64_t> commands_ended{0};

}  // namespace

std::size_t answer(shell::Invocation& inv, const Result<Json>& outcome) {
  if (outcome) return settle(inv, true, to_text(*outcome));
  return settle(inv, false, to_text(outcome.error().serialize()));
}

std::size_t answer(shell::Invocation& inv, const TextResult<Json>& outcome) {
  if (outcome) return settle(inv, true, to_text(*outcome));
  return settle(inv, false, to_text(nlohmann::json(outcome.error())));
}

std::size_t answer(shell::Invocation& inv, Result<JsonText> outcome) {
  if (outcome) return settle(inv, true, std::move(outcome->text));
  return settle(inv, false, to_text(outcome.error().serialize()));
}

void release_memory_when_quiet(const boost::asio::any_io_executor& executor) {
  const auto ended = ++commands_ended;
  auto timer = std::make_shared<boost::asio::steady_timer>(executor, kQuietFor);
  timer->async_wait([timer, ended](const boost::system::error_code& error) {
    if (error || commands_ended.load() != ended) return;
    if (::mallinfo2().fordblks >= kWorthReleasing) ::malloc_trim(0);
  });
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

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  out.reserve(table_.size());
  for (const auto& entry : table_) out.push_back(entry.first);
  std::ranges::sort(out);
  return out;
}

bool Dispatcher::dispatch(shell::Invocation& inv) const {
  auto it = table_.find(std::string_view(inv.name()));
  if (it == table_.end()) return false;
  it->second(std::make_shared<shell::Invocation>(std::move(inv)));
  return true;
}

}  // namespace korvallin::dispatch
