#include "shell/chromium/cdp_client.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace korvallin::shell::chromium {

std::shared_ptr<CdpClient> CdpClient::create(asio::io_context& io, int command_fd, int event_fd) {
  return std::shared_ptr<CdpClient>(new CdpClient(io, command_fd, event_fd));
}

CdpClient::CdpClient(asio::io_context& io, int command_fd, int event_fd)
    : strand_(asio::make_strand(io)), writer_(strand_, command_fd), reader_(strand_, event_fd) {}

void CdpClient::start(EventFn on_event, ClosedFn on_closed) {
  asio::post(strand_, [self = shared_from_this(), on_event = std::move(on_event), on_closed = std::move(on_closed)] {
    self->on_event_ = std::move(on_event);
    self->on_closed_ = std::move(on_closed);
    self->read_next();
  });
}

void CdpClient::send(std::string method, json params, std::string session_id, ReplyFn on_reply) {
  // Inline when already on the strand (answers and events are delivered from there): one hop less.
  asio::dispatch(strand_, [self = shared_from_this(), method = std::move(method), params = std::move(params),
                       session_id = std::move(session_id), on_reply = std::move(on_reply)]() mutable {
    if (self->closed_) {
      if (on_reply) on_reply(CdpReply{json::object(), "the browser has closed"});
      return;
    }
    const std::uint64_t id = self->next_id_++;
    json message = {{"id", id}, {"method", std::move(method)}, {"params", std::move(params)}};
    if (!session_id.empty()) message["sessionId"] = std::move(session_id);
    if (on_reply) self->waiting_.emplace(id, std::move(on_reply));
    self->outbox_.push_back(encode_frame(message.dump(-1, ' ', false, json::error_handler_t::replace)));
    if (self->outbox_.size() == 1) self->write_next();
  });
}

void CdpClient::send_serialized(std::string method, std::string params_json, std::string session_id) {
  std::string head = json{{"method", std::move(method)}, {"sessionId", std::move(session_id)}}.dump();
  head.pop_back();  // the closing brace: the id and the parameters follow
  const auto tail = encode_frame(",\"params\":" + std::move(params_json) + "}");
  asio::post(strand_, [self = shared_from_this(), head = std::move(head), tail = std::move(tail)] {
    if (self->closed_) return;
    const auto id = ",\"id\":" + std::to_string(self->next_id_++);
    std::string frame;
    frame.reserve(head.size() + id.size() + tail.size());
    frame.append(head).append(id).append(tail);
    self->outbox_.push_back(std::move(frame));
    if (self->outbox_.size() == 1) self->write_next();
  });
}

asio::awaitable<CdpReply> CdpClient::call(std::string method, json params, std::string session_id) {
  auto initiate = [this, method = std::move(method), params = std::move(params),
                   session_id = std::move(session_id)](auto handler) mutable {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    send(std::move(method), std::move(params), std::move(session_id),
         [shared](CdpReply reply) { std::move (*shared)(std::move(reply)); });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(CdpReply)>(std::move(initiate),
                                                                                         asio::use_awaitable);
}

void CdpClient::write_next() {
  asio::async_write(writer_, asio::buffer(outbox_.front()),
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                      if (ec) return self->finish();
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty()) self->write_next();
                    });
}

void CdpClient::read_next() {
  reader_.async_read_some(asio::buffer(read_buffer_),
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                            if (ec) return self->finish();
                            self->splitter_.feed(std::string_view(self->read_buffer_.data(), n),
                                                 [&self](std::string_view text) { self->on_message(text); });
                            self->read_next();
                          });
}

void CdpClient::on_message(std::string_view text) {
  const json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  if (const auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
    const auto waiting = waiting_.find(id->get<std::uint64_t>());
    if (waiting == waiting_.end()) return;
    auto reply_fn = std::move(waiting->second);
    waiting_.erase(waiting);
    CdpReply reply{message.value("result", json::object()), std::nullopt};
    if (const auto error = message.find("error"); error != message.end())
      reply.error = error->value("message", std::string("DevTools error"));
    reply_fn(std::move(reply));
    return;
  }
  if (!on_event_ || !message.contains("method")) return;
  on_event_(CdpEvent{message.value("method", std::string{}), message.value("params", json::object()),
                     message.value("sessionId", std::string{})});
}

void CdpClient::finish() {
  if (closed_) return;
  closed_ = true;
  boost::system::error_code ignored;
  reader_.close(ignored);
  writer_.close(ignored);
  outbox_.clear();
  // Nobody waits forever for a reply that can no longer come.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [id, reply_fn] : waiting) reply_fn(CdpReply{json::object(), "the browser has closed"});
  if (on_closed_) std::exchange(on_closed_, nullptr)();
}

}  // namespace korvallin::shell::chromium
