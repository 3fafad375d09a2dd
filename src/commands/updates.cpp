#include "commands/updates.hpp"

#include <memory>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/updates/installer_files.hpp"
#include "core/updates/installer_start.hpp"
#include "core/updates/installer_version.hpp"
#include "core/updates/update_check.hpp"

namespace korvallin::commands {
namespace {

namespace asio = boost::asio;
using dispatch::params;
namespace arg = dispatch::arg;

// The pool is declared first, so the transport on it is shut down before its threads end.
struct UpdatesFamily {
  explicit UpdatesFamily(UpdatesOptions o) : options(std::move(o)) {
    if (!options.pause) options.pause = updates::timer_pause();
  }

  UpdatesOptions options;
  asio::thread_pool pool{2};
  api::HttpTransport http{pool.get_executor(), updates::update_http_settings()};
  std::shared_ptr<updates::TargetLocks> locks = updates::new_target_locks();
};

Json downloaded_json(const updates::DownloadedUpdate& done) {
  return {{"path", done.path.string()}, {"size_bytes", done.size_bytes}};
}

}  // namespace

void register_updates(dispatch::Dispatcher& d, api::ApiClient& api, UpdatesOptions options) {
  auto family = std::make_shared<UpdatesFamily>(std::move(options));
  // What a download killed part-way or an earlier version left behind; off the start's path.
  if (!family->options.updates_folder.empty()) {
    asio::post(family->pool, [folder = family->options.updates_folder] {
      updates::sweep_updates_folder_at_start(folder, KORVALLIN_VERSION);
    });
  }

  d.task("check_update", params(), [&api]() -> asio::awaitable<Result<Json>> {
    api::ApiRequest request;
    request.path = updates::update_check_path(KORVALLIN_VERSION);
    co_return co_await api.request_public(request);
  });

  d.task("download_update", params(arg::str("url"), arg::opt_u64("expectedSize"), arg::opt_str("packageVersion")),
         [family, &api](std::string url, std::optional<std::uint64_t> expected,
                        std::optional<std::string> version) -> asio::awaitable<Result<Json>> {
           updates::DownloadContext context{
               .http = family->http,
               .base_url = api.base_url(),
               .updates_folder = family->options.updates_folder,
               .progress = family->options.progress,
               .pause = family->options.pause,
               .locks = family->locks,
           };
           if (version) {
             if (auto newer = updates::require_newer(*version, KORVALLIN_VERSION); !newer) {
               co_return std::unexpected(newer.error());
             }
           }
           updates::DownloadRequest request{std::move(url), expected, std::move(version)};
           auto done = co_await updates::download_update_file(std::move(context), std::move(request));
           if (!done) co_return std::unexpected(done.error());
           co_return downloaded_json(*done);
         });

  // A plain task: the signature check reads the whole file, on the blocking pool.
  // `packageVersion`, when the page carries the check's version here, must be the signed one.
  d.task("install_update", params(arg::str("path"), arg::opt_str("packageVersion")),
         [family](const std::string& path, std::optional<std::string> offered) -> Result<Json> {
    const auto& key = family->options.key ? *family->options.key : updates::release_public_key();
    const updates::VersionRule versions{.running = KORVALLIN_VERSION, .offered = std::move(offered)};
    auto started = updates::start_installer(path, family->options.updates_folder, key, versions);
    if (!started) return std::unexpected(started.error());
    return Json(nullptr);
  });
}

}  // namespace korvallin::commands
