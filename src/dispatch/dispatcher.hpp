// The dispatcher of the application's own commands: exact-name lookup, typed argument
// reading in declared order, inline (serial) or task (pool) execution, exactly one answer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "dispatch/args.hpp"
#include "error.hpp"
#include "shell/invocation.hpp"

namespace korvallin::dispatch {

// The page's error value for an argument that cannot be read (a JSON string, not a record).
std::string invalid_args_text(std::string_view command, const ArgError& e);

// Answers an invocation with a command's outcome.
void answer(shell::Invocation& inv, const Result<Json>& outcome);
void answer(shell::Invocation& inv, const TextResult<Json>& outcome);

template <class... Readers>
constexpr std::tuple<Readers...> params(Readers... readers) {
  return {readers...};
}

class Dispatcher {
 public:
  // Inline commands run one at a time on a strand of `executor`, never on the caller's
  // thread, so a slow local command cannot stall the page's connection; tasks run concurrently.
  explicit Dispatcher(boost::asio::any_io_executor executor)
      : tasks_(executor), inline_(boost::asio::make_strand(executor)) {}

  // `fn` takes the read arguments in order and returns Result<Json> or TextResult<Json>.
  template <class... Readers, class F>
  void inline_command(std::string_view name, std::tuple<Readers...> readers, F fn) {
    add(name, inline_, make_runner(name, std::move(readers), std::move(fn)));
  }

  template <class... Readers, class F>
  void task(std::string_view name, std::tuple<Readers...> readers, F fn) {
    add(name, tasks_, make_runner(name, std::move(readers), std::move(fn)));
  }

  // Takes the invocation when its name is a command (answered later), else leaves it and returns false.
  bool dispatch(shell::Invocation& inv) const;

  bool contains(std::string_view name) const { return table_.contains(name); }

 private:
  using Runner = std::function<void(shell::Invocation&)>;

  struct Entry {
    boost::asio::any_io_executor executor;
    Runner run;
  };

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  template <class... Readers, class F>
  static Runner make_runner(std::string_view name, std::tuple<Readers...> readers, F fn) {
    return [command = std::string(name), readers = std::move(readers), fn = std::move(fn)](shell::Invocation& inv) {
      auto values = read_all(command, inv.payload(), readers, std::index_sequence_for<Readers...>{});
      if (!values) {
        inv.reject(invalid_args_text(command, values.error()));
        return;
      }
      answer(inv, std::apply(fn, std::move(*values)));
    };
  }

  // Reads every argument in declared order and stops at the first failure.
  template <class... Readers, std::size_t... I>
  static std::expected<std::tuple<typename Readers::type...>, ArgError> read_all(
      std::string_view command, const shell::Payload& payload, const std::tuple<Readers...>& readers,
      std::index_sequence<I...>) {
    std::tuple<std::optional<typename Readers::type>...> slots;
    std::optional<ArgError> failure;
    [[maybe_unused]] auto read_one = [&](const auto& reader, auto& slot) {
      if (failure) return;
      auto value = reader.read(command, payload);
      if (value) slot.emplace(std::move(*value));
      else failure = std::move(value.error());
    };
    (read_one(std::get<I>(readers), std::get<I>(slots)), ...);
    if (failure) return std::unexpected(std::move(*failure));
    return std::tuple<typename Readers::type...>{std::move(*std::get<I>(slots))...};
  }

  void add(std::string_view name, boost::asio::any_io_executor executor, Runner run);

  boost::asio::any_io_executor tasks_;
  boost::asio::any_io_executor inline_;
  std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> table_;
};

}  // namespace korvallin::dispatch
