#include "core/api/http_transport.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace korvallin::api {
namespace {

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ShareFree {
  void operator()(CURLSH* s) const { curl_share_cleanup(s); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using EasyHandle = std::unique_ptr<CURL, EasyFree>;
using ShareHandle = std::unique_ptr<CURLSH, ShareFree>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;
using MimeForm = std::unique_ptr<curl_mime, MimeFree>;

// Idle handles kept for reuse: each keeps its own live connection, so more than this many
// concurrent requests open extra connections that close when their handle is dropped.
constexpr std::size_t kMaxIdleHandles = 16;

class CurlGlobal {
 public:
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  ~CurlGlobal() { curl_global_cleanup(); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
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
    case HttpMethod::post: break;
  }
  return nullptr;
}

}  // namespace

struct HttpTransport::Impl {
  HttpSettings settings;
  CurlGlobal global;
  // Connections live in each easy handle (libcurl cannot share a connection cache across
  // threads safely); DNS answers and TLS sessions are shared by all of them.
  ShareHandle share{curl_share_init()};
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex pool_mu;
  std::vector<EasyHandle> idle;  // guarded by pool_mu

  explicit Impl(HttpSettings s) : settings(std::move(s)) {
    if (!share) return;  // out of memory: handles then keep their own caches
    curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Impl::lock_share);
    curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Impl::unlock_share);
    curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~Impl() { idle.clear(); }  // handles go before the share they use

  static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Impl*>(self)->share_locks[data].lock();
  }
  static void unlock_share(CURL*, curl_lock_data data, void* self) {
    static_cast<Impl*>(self)->share_locks[data].unlock();
  }

  EasyHandle take() {
    {
      std::lock_guard lock(pool_mu);
      if (!idle.empty()) {
        EasyHandle h = std::move(idle.back());
        idle.pop_back();
        return h;
      }
    }
    return EasyHandle(curl_easy_init());
  }

  void give_back(EasyHandle h) {
    std::lock_guard lock(pool_mu);
    if (idle.size() < kMaxIdleHandles) idle.push_back(std::move(h));
  }
};

namespace {

// Everything one transfer points libcurl at; must outlive curl_easy_perform.
struct Transfer {
  HeaderList headers;
  MimeForm form;
  std::string body;
  std::array<char, CURL_ERROR_SIZE> error{};
};

void set_common(CURL* h, const HttpSettings& settings, CURLSH* share, Transfer& t, const std::string& url) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time limits from worker threads
  if (share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_timeout.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error.data());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t.body);
}

void set_headers(const HttpRequest& request, Transfer& t) {
  // Authorization first; libcurl writes no headers into any log unless asked to.
  if (!request.bearer_token.empty()) append_header(t.headers, "Authorization: Bearer " + request.bearer_token);
  if (request.platform_header) append_header(t.headers, "X-Client-Platform: desktop");
  if (request.json_body) append_header(t.headers, "Content-Type: application/json");
  else if (!request.file) append_header(t.headers, "Content-Type:");  // no form type on a bodiless POST
  append_header(t.headers, "Expect:");  // no 100-continue round trip for larger bodies
}

void set_body(CURL* h, const HttpRequest& request, Transfer& t) {
  if (request.file) {
    t.form.reset(curl_mime_init(h));
    curl_mimepart* part = curl_mime_addpart(t.form.get());
    curl_mime_name(part, "file");
    curl_mime_filename(part, request.file->file_name.c_str());
    curl_mime_data(part, reinterpret_cast<const char*>(request.file->content.data()), request.file->content.size());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, t.form.get());
  } else if (request.json_body || request.method == HttpMethod::post) {
    const std::string_view body = request.json_body ? std::string_view(*request.json_body) : std::string_view();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  }
  if (const char* method = custom_method(request.method)) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
}

std::string describe(CURLcode code, const Transfer& t) {
  return t.error[0] != '\0' ? std::string(t.error.data()) : std::string(curl_easy_strerror(code));
}

}  // namespace

HttpTransport::HttpTransport(const HttpSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}

HttpTransport::~HttpTransport() = default;

Result<HttpReply> HttpTransport::send(const HttpRequest& request) const {
  EasyHandle handle = impl_->take();
  if (!handle) return std::unexpected(AppError::network("cannot create an HTTP transfer"));
  CURL* h = handle.get();
  curl_easy_reset(h);  // keeps the handle's live connection
  Transfer t;
  set_common(h, impl_->settings, impl_->share.get(), t, request.url);
  set_headers(request, t);
  set_body(h, request, t);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers.get());
  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  impl_->give_back(std::move(handle));
  if (code != CURLE_OK) return std::unexpected(AppError::network(describe(code, t)));
  return HttpReply{static_cast<std::uint16_t>(status), std::move(t.body)};
}

}  // namespace korvallin::api
