// The HTTP client of the harnesses that fuzz reply readers. canned_transport.cpp defines
// api::HttpTransport in place of the library's libcurl client (whose object is then never linked
// in), so each request is answered at once, in memory, by the harness: the fuzz input reaches the
// reader as a reply body, with no network in between.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/api/http_transport.hpp"

namespace korvallin::fuzz {

struct CannedReply {
  std::uint16_t status = 200;  // 0: the connection dropped
  std::string body;
};

// Answers every request sent from now on; the harnesses run one input at a time on one thread.
void answer_requests_with(std::function<CannedReply(const api::HttpRequest&)> answer);

// The replies a fuzz input scripts: separated by the byte 0x1E (never in JSON text), each one a
// body, or "NNN " and a body to answer status NNN instead of 200; status 000 is a connection
// that dropped before any answer. Never empty.
std::vector<CannedReply> read_reply_script(std::string_view script);

// Replies given in turn, the last one again once they run out.
class InTurn {
 public:
  explicit InTurn(std::vector<CannedReply> replies) : replies_(std::move(replies)) {}
  const CannedReply& next() { return replies_[std::min(next_++, replies_.size() - 1)]; }

 private:
  std::vector<CannedReply> replies_;
  std::size_t next_ = 0;
};

// Answers every request from `replies` in turn.
void answer_in_turn(std::vector<CannedReply> replies);

// The loop the harness's coroutines run on.
inline boost::asio::io_context& harness_loop() {
  static boost::asio::io_context loop;
  return loop;
}

// Runs `task` to its end on the harness's loop and answers its value; an exception escaping a
// reader escapes here and ends the run.
template <class T>
T run_to_end(boost::asio::awaitable<T> task) {
  boost::asio::io_context& loop = harness_loop();
  loop.restart();
  std::optional<T> value;
  std::exception_ptr thrown;
  boost::asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e, T v) {
    thrown = e;
    if (!e) value.emplace(std::move(v));
  });
  loop.run();
  if (thrown) std::rethrow_exception(thrown);
  return std::move(*value);
}

}  // namespace korvallin::fuzz
