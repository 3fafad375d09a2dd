// The dispatcher of the application's own commands: exact-name lookup, typed argument
// reading in declared order, inline (serial) or task execution, exactly one answer.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "dispatch/args.hpp"
#include "error.hpp"
#include "shell/invocation.hpp"

namespace korvallin::dispatch {

// The page's error value for an argument that cannot be read (a JSON string, not a record).
std::string invalid_args_text(std::string_view command, const ArgError& e);

// A command's value already written as JSON text: a big answer put together from stored text goes out as it is.
struct JsonText {
  std::string text;
};

// Answers an invocation with a command's outcome; the length of the answer's text.
std::size_t answer(shell::Invocation& inv, const Result<Json>& outcome);
std::size_t answer(shell::Invocation& inv, const TextResult<Json>& outcome);
std::size_t answer(shell::Invocation& inv, Result<JsonText> outcome);
// Large work (a whole sync parsed, stored and answered, a chat list the page hands in) leaves freed memory in
// the allocator's per-thread arenas. Called as each command ends: once commands have been quiet for a moment,
// the free memory goes back to the system, on `executor`; one release after a burst, not one per command.
void release_memory_when_quiet(const boost::asio::any_io_executor& executor);
// A command body that threw: the "other" error and one line on standard error; the process goes on.
void answer_exception(shell::Invocation& inv, std::string_view command, std::exception_ptr error);

template <class... Readers>
constexpr std::tuple<Readers...> params(Readers... readers) {
  return {readers...};
}

// Where commands run. `tasks`: the network loop, where coroutine tasks wait without holding a
// thread. `inline_commands`: a strand of its own that nothing else queues on. `blocking`: a
// bounded pool for calls into blocking libraries (SQLite, Argon2id, a capture).
struct Executors {
  boost::asio::any_io_executor tasks;
  boost::asio::any_io_executor inline_commands;
  boost::asio::any_io_executor blocking;
};

template <class T>
struct is_awaitable : std::false_type {};
template <class T, class E>
struct is_awaitable<boost::asio::awaitable<T, E>> : std::true_type {};

class Dispatcher {
 public:
  explicit Dispatcher(const Executors& executors)
      : tasks_(executors.tasks),
        inline_(boost::asio::make_strand(executors.inline_commands)),
        blocking_(executors.blocking) {}
  // Everything on one executor: for tools and tests that run a single loop.
  explicit Dispatcher(const boost::asio::any_io_executor& executor) : Dispatcher(Executors{executor, executor, executor}) {}

  // `fn` takes the read arguments in order and returns Result<Json>, TextResult<Json> or Result<JsonText>; it runs
  // on the inline strand, so it must be quick and local.
  template <class... Readers, class F>
  void inline_command(std::string_view name, std::tuple<Readers...> readers, F fn) {
    add(name, plain_runner(std::string(name), inline_, blocking_, std::move(readers), std::move(fn)));
  }

  // A coroutine `fn` (returning awaitable<Result<Json>>) runs on the loop and may await the
  // network; a plain `fn` is a blocking call and runs on the blocking pool.
  template <class... Readers, class F>
  void task(std::string_view name, std::tuple<Readers...> readers, F fn) {
    using R = std::invoke_result_t<F&, typename Readers::type...>;
    if constexpr (is_awaitable<R>::value) {
      add(name, coroutine_runner(std::string(name), tasks_, blocking_, std::move(readers), std::move(fn)));
    } else {
      add(name, plain_runner(std::string(name), blocking_, blocking_, std::move(readers), std::move(fn)));
    }
  }

  // Takes the invocation when its name is a command (answered later), else leaves it and returns false.
  bool dispatch(shell::Invocation& inv) const;

  bool contains(std::string_view name) const { return table_.contains(name); }
  // Every registered name, sorted.
  std::vector<std::string> names() const;

  // The bounded pool coroutine tasks hand their blocking calls to.
  const boost::asio::any_io_executor& blocking() const { return blocking_; }

 private:
  using Runner = std::function<void(std::shared_ptr<shell::Invocation>)>;

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  template <class... Readers, class F>
  static Runner plain_runner(std::string command, boost::asio::any_io_executor executor,
                             boost::asio::any_io_executor blocking, std::tuple<Readers...> readers, F fn) {
    auto body = std::make_shared<F>(std::move(fn));
    return [command = std::move(command), executor = std::move(executor), blocking = std::move(blocking),
            readers = std::move(readers), body](std::shared_ptr<shell::Invocation> inv) {
      boost::asio::post(executor, [command, readers, body, blocking, inv = std::move(inv)] {
        try {
          auto values = read_all(command, inv->payload(), readers);
          if (values) answer(*inv, std::apply(*body, std::move(*values)));
          else inv->reject(invalid_args_text(command, values.error()));
        } catch (...) {
          answer_exception(*inv, command, std::current_exception());
        }
        release_memory_when_quiet(blocking);
      });
    };
  }

  template <class... Readers, class F>
  static Runner coroutine_runner(std::string command, boost::asio::any_io_executor executor,
                                 boost::asio::any_io_executor blocking, std::tuple<Readers...> readers, F fn) {
    auto body = std::make_shared<F>(std::move(fn));
    return [command = std::move(command), executor = std::move(executor), blocking = std::move(blocking),
            readers = std::move(readers), body](std::shared_ptr<shell::Invocation> inv) {
      auto values = read_all(command, inv->payload(), readers);
      if (!values) {
        boost::asio::post(executor, [inv, text = invalid_args_text(command, values.error())] { inv->reject(text); });
        return;
      }
      // The body and its arguments live in this frame until the command's coroutine is done.
      auto run = [body, values = std::move(*values)]() mutable { return std::apply(*body, std::move(values)); };
      boost::asio::co_spawn(executor, std::move(run), [command, inv, blocking](std::exception_ptr error, auto outcome) {
        if (error) answer_exception(*inv, command, error);
        else answer(*inv, outcome);
        release_memory_when_quiet(blocking);
      });
    };
  }

  void add(std::string_view name, Runner run);

  boost::asio::any_io_executor tasks_;
  boost::asio::any_io_executor inline_;
  boost::asio::any_io_executor blocking_;
  std::unordered_map<std::string, Runner, NameHash, std::equal_to<>> table_;
};

}  // namespace korvallin::dispatch
