#include "canned_transport.hpp"

#include <algorithm>

namespace korvallin::api {

struct HttpTransport::Impl {};

namespace {

std::function<fuzz::CannedReply(const HttpRequest&)>& answerer() {
  static std::function<fuzz::CannedReply(const HttpRequest&)> answer;
  return answer;
}

}  // namespace

HttpTransport::HttpTransport(boost::asio::any_io_executor, const HttpSettings&) : impl_(std::make_shared<Impl>()) {}

HttpTransport::~HttpTransport() = default;

boost::asio::awaitable<Result<HttpReply>> HttpTransport::send(const HttpRequest& request) const {
  if (!answerer()) co_return std::unexpected(AppError::network("no answer set"));
  fuzz::CannedReply canned = answerer()(request);
  if (canned.status == 0) co_return std::unexpected(AppError::network("connection dropped"));
  co_return HttpReply{.status = canned.status, .body = std::move(canned.body), .content_type = "application/json"};
}

void HttpTransport::shutdown(std::chrono::milliseconds) const {}

}  // namespace korvallin::api

namespace korvallin::fuzz {

void answer_requests_with(std::function<CannedReply(const api::HttpRequest&)> answer) {
  api::answerer() = std::move(answer);
}

std::vector<CannedReply> read_reply_script(std::string_view script) {
  std::vector<CannedReply> replies;
  for (;;) {
    const auto end = script.find('\x1e');
    std::string_view piece = script.substr(0, end);
    CannedReply reply;
    const bool has_status = piece.size() >= 4 && piece[3] == ' ' &&
                            std::all_of(piece.begin(), piece.begin() + 3, [](char c) { return c >= '0' && c <= '9'; });
    if (has_status) {
      reply.status = static_cast<std::uint16_t>((piece[0] - '0') * 100 + (piece[1] - '0') * 10 + (piece[2] - '0'));
      piece.remove_prefix(4);
    }
    reply.body = std::string(piece);
    replies.push_back(std::move(reply));
    if (end == std::string_view::npos) return replies;
    script.remove_prefix(end + 1);
  }
}

void answer_in_turn(std::vector<CannedReply> replies) {
  answer_requests_with([turn = InTurn(std::move(replies))](const api::HttpRequest&) mutable { return turn.next(); });
}

}  // namespace korvallin::fuzz
