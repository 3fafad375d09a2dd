#include "core/api/http_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <functional>
#include <future>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

namespace korvallin::api {
namespace {

namespace asio = boost::asio;

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using EasyHandle = std::unique_ptr<CURL, EasyFree>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;
using MimeForm = std::unique_ptr<curl_mime, MimeFree>;
using ReplyHandler = std::move_only_function<void(Result<HttpReply>)>;

constexpr std::string_view kCancelled = "request cancelled: the application is closing";

class CurlGlobal {
 public:
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  ~CurlGlobal() { curl_global_cleanup(); }
};

// Everything one transfer points libcurl at; lives until the transfer is done.
struct Transfer {
  EasyHandle easy;
  HeaderList headers;
  MimeForm form;
  std::string request_body;
  std::size_t sent = 0;  // of request_body, when it is read through the callback
  std::string body;
  std::size_t max_body = 0;
  bool too_large = false;
  BodySink sink;
  bool sink_stopped = false;
  bool head_only = false;
  std::array<char, CURL_ERROR_SIZE> error{};
  ReplyHandler handler;
  asio::any_io_executor resume_on;  // the awaiting coroutine's executor
};

bool is_success(long status) { return status >= 200 && status <= 299; }

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* t = static_cast<Transfer*>(raw);
  const std::size_t n = size * count;
  if (t->sink) {
    long status = 0;
    curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (is_success(status)) {
      if (t->sink(std::string_view(data, n)) == BodyStep::more) return n;
      t->sink_stopped = true;
      return n == 0 ? 1 : 0;  // any count but n ends the transfer
    }
  }
  if (t->body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, n);
  return n;
}

// The body handed over piece by piece with no way back: when libcurl wants to send it again on
// a new connection it cannot rewind, and the transfer fails instead.
std::size_t read_body(char* buffer, std::size_t size, std::size_t count, void* raw) {
  auto* t = static_cast<Transfer*>(raw);
  const std::size_t n = std::min(size * count, t->request_body.size() - t->sent);
  t->request_body.copy(buffer, n, t->sent);
  t->sent += n;
  return n;
}

// Control characters (CR and LF among them) would end the header line early.
bool is_valid_header(const HttpHeader& header) {
  const auto is_control = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  };
  return !header.name.empty() && !header.name.contains(':') && std::ranges::none_of(header.name, is_control) &&
         std::ranges::none_of(header.value, is_control);
}

void append_header(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown != nullptr) {
    (void)list.release();
    list.reset(grown);
  }
}

const char* custom_method(HttpMethod method) {
  switch (method) {
    case HttpMethod::put: return "PUT";
    case HttpMethod::patch: return "PATCH";
    case HttpMethod::del: return "DELETE";
    case HttpMethod::get:
    case HttpMethod::head:
    case HttpMethod::post: break;
  }
  return nullptr;
}

void set_common(CURL* h, const HttpSettings& settings, Transfer& t, const std::string& url) {
  curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (!settings.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str());
  if (settings.max_redirects > 0) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings.max_redirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  if (settings.keepalive) {
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, static_cast<long>(settings.keepalive->count()));
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_timeout.count()));
  if (!settings.use_proxy) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  // A sink takes bodies of any size, and a HEAD answer declares a length it never sends; the
  // cap holds for the bodies kept here.
  if (!t.sink && !t.head_only) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_body));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error.data());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
}

void set_headers(const HttpRequest& request, Transfer& t) {
  // Authorization first; libcurl writes no headers into any log unless asked to.
  if (!request.bearer_token.empty()) append_header(t.headers, "Authorization: Bearer " + request.bearer_token);
  if (request.platform_header) append_header(t.headers, "X-Client-Platform: desktop");
  for (const auto& header : request.headers) append_header(t.headers, header.name + ": " + header.value);
  if (request.json_body) append_header(t.headers, "Content-Type: application/json");
  else if (!request.file) append_header(t.headers, "Content-Type:");  // no form type on a bodiless POST
  append_header(t.headers, "Expect:");  // no 100-continue round trip for larger bodies
  curl_easy_setopt(t.easy.get(), CURLOPT_HTTPHEADER, t.headers.get());
}

void set_body(const HttpRequest& request, Transfer& t) {
  CURL* h = t.easy.get();
  if (request.file) {
    t.form.reset(curl_mime_init(h));
    curl_mimepart* part = curl_mime_addpart(t.form.get());
    curl_mime_name(part, "file");
    curl_mime_filename(part, request.file->file_name.c_str());
    curl_mime_data(part, reinterpret_cast<const char*>(request.file->content.data()), request.file->content.size());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, t.form.get());
    // A form can always be rewound; a connection of its own is never a reused one that dies.
    if (!request.may_resend) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  } else if (request.json_body || request.method == HttpMethod::post) {
    t.request_body = request.json_body.value_or(std::string());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request_body.size()));
    if (request.may_resend) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.request_body.c_str());
    } else {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_body);
      curl_easy_setopt(h, CURLOPT_READDATA, &t);
    }
  }
  if (const char* method = custom_method(request.method)) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
  if (request.method == HttpMethod::head) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
}

// Every header of the last answer (the one after any redirects).
std::vector<HttpHeader> reply_headers(CURL* h) {
  std::vector<HttpHeader> headers;
  curl_header* previous = nullptr;
  while (curl_header* header = curl_easy_nextheader(h, CURLH_HEADER, -1, previous)) {
    headers.push_back({header->name, header->value});
    previous = header;
  }
  return headers;
}

Result<HttpReply> outcome(CURLcode code, Transfer& t) {
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(AppError::serialization(fmt::format("reply body larger than {} bytes", t.max_body)));
  }
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.sink_stopped)) {
    return std::unexpected(AppError::network(t.error[0] != '\0' ? std::string(t.error.data())
                                                                 : std::string(curl_easy_strerror(code))));
  }
  long status = 0;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  HttpReply reply{static_cast<std::uint16_t>(status), std::move(t.body), std::nullopt};
  curl_header* type = nullptr;
  if (curl_easy_header(t.easy.get(), "Content-Type", 0, CURLH_HEADER, -1, &type) == CURLHE_OK) {
    reply.content_type = std::string(type->value);
  }
  reply.headers = reply_headers(t.easy.get());
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    reply.content_length = static_cast<std::uint64_t>(length);
  }
  reply.body_stopped = t.sink_stopped;
  return reply;
}

// The awaiting coroutine resumes on its own executor, never inside libcurl's callbacks.
void complete(Transfer& t, Result<HttpReply> result) {
  asio::post(t.resume_on, [h = std::move(t.handler), r = std::move(result)]() mutable { h(std::move(r)); });
}

}  // namespace

struct HttpTransport::Impl : std::enable_shared_from_this<Impl> {
  using Strand = asio::strand<asio::any_io_executor>;

  // One socket libcurl asked to be watched. The descriptor never owns the socket: libcurl closes it.
  struct Watch {
    asio::posix::stream_descriptor descriptor;
    curl_socket_t fd;
    int wanted = 0;
    bool reading = false;
    bool writing = false;
    bool removed = false;

    Watch(Strand& strand, curl_socket_t s) : descriptor(strand, s), fd(s) {}
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { forget(); }
    void forget() {
      removed = true;
      if (descriptor.is_open()) (void)descriptor.release();
    }
  };

  HttpSettings settings;
  CurlGlobal global;
  Strand strand;
  asio::steady_timer timer;
  CURLM* multi = nullptr;
  bool closed = false;  // on the strand: shut down, nothing more starts
  std::atomic<bool> shutting_down{false};
  std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches;
  std::unordered_map<Transfer*, std::unique_ptr<Transfer>> transfers;

  Impl(asio::any_io_executor executor, HttpSettings s)
      : settings(std::move(s)), strand(asio::make_strand(executor)), timer(strand), multi(curl_multi_init()) {
    if (multi == nullptr) return;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::on_socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::on_timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  ~Impl() {
    if (multi == nullptr) return;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
    for (auto& [fd, watch] : watches) watch->forget();
    for (auto& [key, t] : transfers) curl_multi_remove_handle(multi, t->easy.get());
    transfers.clear();
    curl_multi_cleanup(multi);
  }

  void start(std::unique_ptr<Transfer> t) {
    if (closed || multi == nullptr) {
      complete(*t, std::unexpected(AppError::network(std::string(kCancelled))));
      return;
    }
    Transfer& ref = *t;
    transfers.emplace(&ref, std::move(t));
    if (curl_multi_add_handle(multi, ref.easy.get()) != CURLM_OK) {
      finish(ref, CURLE_FAILED_INIT);
    }
  }

  void finish(Transfer& ref, CURLcode code) {
    auto node = transfers.extract(&ref);
    if (node.empty()) return;
    curl_multi_remove_handle(multi, ref.easy.get());
    complete(ref, outcome(code, ref));
  }

  void close_all() {
    closed = true;
    timer.cancel();
    while (!transfers.empty()) {
      auto node = transfers.extract(transfers.begin());
      curl_multi_remove_handle(multi, node.mapped()->easy.get());
      complete(*node.mapped(), std::unexpected(AppError::network(std::string(kCancelled))));
    }
  }

  void act(curl_socket_t fd, int events) {
    int running = 0;
    curl_multi_socket_action(multi, fd, events, &running);
    while (true) {
      int left = 0;
      CURLMsg* msg = curl_multi_info_read(multi, &left);
      if (msg == nullptr) break;
      if (msg->msg != CURLMSG_DONE) continue;
      void* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      const CURLcode code = msg->data.result;  // msg is invalid after the handle is removed
      finish(*static_cast<Transfer*>(raw), code);
    }
  }

  void arm(const std::shared_ptr<Watch>& w) {
    if ((w->wanted & CURL_POLL_IN) && !w->reading) {
      w->reading = true;
      w->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                               asio::bind_executor(strand, [self = weak_from_this(), w](boost::system::error_code ec) {
                                 w->reading = false;
                                 if (auto impl = self.lock()) impl->ready(w, ec, CURL_CSELECT_IN);
                               }));
    }
    if ((w->wanted & CURL_POLL_OUT) && !w->writing) {
      w->writing = true;
      w->descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                               asio::bind_executor(strand, [self = weak_from_this(), w](boost::system::error_code ec) {
                                 w->writing = false;
                                 if (auto impl = self.lock()) impl->ready(w, ec, CURL_CSELECT_OUT);
                               }));
    }
  }

  void ready(const std::shared_ptr<Watch>& w, boost::system::error_code ec, int event) {
    if (w->removed || closed) return;
    if (ec) event = CURL_CSELECT_ERR;
    act(w->fd, event);
    if (!w->removed) arm(w);
  }

  static int on_socket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* impl = static_cast<Impl*>(self);
    auto it = impl->watches.find(fd);
    if (what == CURL_POLL_REMOVE) {
      if (it != impl->watches.end()) {
        it->second->forget();
        impl->watches.erase(it);
      }
      return 0;
    }
    if (it == impl->watches.end()) {
      it = impl->watches.emplace(fd, std::make_shared<Watch>(impl->strand, fd)).first;
    }
    it->second->wanted = what;
    impl->arm(it->second);
    return 0;
  }

  static int on_timer(CURLM*, long timeout_ms, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (timeout_ms < 0) {
      impl->timer.cancel();
      return 0;
    }
    impl->timer.expires_after(std::chrono::milliseconds(timeout_ms));
    impl->timer.async_wait(asio::bind_executor(impl->strand, [self = impl->weak_from_this()](boost::system::error_code ec) {
      auto live = self.lock();
      if (!ec && live && !live->closed) live->act(CURL_SOCKET_TIMEOUT, 0);
    }));
    return 0;
  }
};

HttpTransport::HttpTransport(asio::any_io_executor executor, const HttpSettings& settings)
    : impl_(std::make_shared<Impl>(std::move(executor), settings)) {}

HttpTransport::~HttpTransport() {
  // The last owner may be this thread while the loop still runs: the strand ends what is left.
  shutdown(std::chrono::milliseconds(500));
}

asio::awaitable<Result<HttpReply>> HttpTransport::send(const HttpRequest& request) const {
  if (!std::ranges::all_of(request.headers, is_valid_header)) {
    co_return std::unexpected(AppError::network("a request header is not valid"));
  }
  auto t = std::make_unique<Transfer>();
  t->easy.reset(curl_easy_init());
  if (!t->easy) co_return std::unexpected(AppError::network("cannot create an HTTP transfer"));
  t->max_body = impl_->settings.max_body_bytes;
  t->sink = request.body_sink;
  t->head_only = request.method == HttpMethod::head;
  set_common(t->easy.get(), impl_->settings, *t, request.url);
  set_headers(request, *t);
  set_body(request, *t);
  if (request.stall_limit) {
    curl_easy_setopt(t->easy.get(), CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(t->easy.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(t->easy.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit->count()));
  }
  if (request.time_limit) curl_easy_setopt(t->easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit->count()));
  // A named initiation: g++ 12 mishandles temporaries in co_await expressions.
  auto start = [&t, impl = impl_.get()](auto handler) {
    t->resume_on = asio::get_associated_executor(handler);
    t->handler = [h = std::move(handler)](Result<HttpReply> r) mutable { std::move(h)(std::move(r)); };
    asio::post(impl->strand, [weak = impl->weak_from_this(), t = std::move(t)]() mutable {
      if (auto live = weak.lock()) live->start(std::move(t));
      else complete(*t, std::unexpected(AppError::network(std::string(kCancelled))));
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(Result<HttpReply>)>(start,
                                                                                                   asio::use_awaitable);
}

const std::string* HttpReply::header(std::string_view name) const {
  const auto same = [name](const HttpHeader& h) {
    return std::ranges::equal(h.name, name, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  const auto it = std::ranges::find_if(headers, same);
  return it == headers.end() ? nullptr : &it->value;
}

void HttpTransport::shutdown(std::chrono::milliseconds limit) const {
  if (impl_->shutting_down.exchange(true)) return;
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(impl_->strand, [impl = impl_, done] {
    impl->close_all();
    done->set_value();
  });
  (void)finished.wait_for(limit);
}

}  // namespace korvallin::api
