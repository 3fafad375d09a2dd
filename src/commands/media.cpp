#include "commands/media.hpp"

#include <boost/asio/this_coro.hpp>

#include "commands/chat_frame.hpp"
#include "commands/diagnostics.hpp"
#include "commands/staged_uploads.hpp"
#include "core/api/json_reply.hpp"
#include "core/encoding/base64.hpp"
#include "core/media/media_fetch.hpp"

namespace korvallin::commands {
namespace {

using namespace chat_family;
using Bytes = std::vector<std::uint8_t>;

// One multipart POST, with the one token renewal and resend of every authenticated request.
Answer upload(api::ApiClient& api, Bytes bytes, std::string filename) {
  const api::ApiClient::Attempt attempt = [&](const std::string& token) {
    return api.upload_multipart(token, filename, bytes);
  };
  auto reply = co_await api.with_renewal(attempt);
  co_return api::as_answer(std::move(reply));
}

Answer upload_staged(api::ApiClient& api, StagedUploads& staged, std::string id, std::string filename) {
  auto bytes = staged.take(id);
  if (!bytes) co_return std::unexpected(bytes.error());
  co_return co_await upload(api, std::move(*bytes), std::move(filename));
}

boost::asio::awaitable<Result<media::MediaFile>> fetch(const api::ApiClient& api, const cache::LocalStore& store,
                                                       std::string url) {
  auto executor = co_await boost::asio::this_coro::executor;
  co_return co_await media::fetch_media_to_cache(executor, api.base_url(), store.media_dir(), std::move(url));
}

// The cached file's path and type, never its content: the page reads the file through the app's media
// path in pieces, so a large video is never copied into the host's memory or into one string of the page.
Answer download(const api::ApiClient& api, const cache::LocalStore& store, std::string url) {
  auto file = co_await fetch(api, store, std::move(url));
  if (!file) co_return std::unexpected(file.error());
  co_return Json{{"mime", std::move(file->mime)}, {"path", path_text(file->path)}};
}

Answer local_path(const api::ApiClient& api, const cache::LocalStore& store, std::string url) {
  auto file = co_await fetch(api, store, std::move(url));
  if (!file) co_return std::unexpected(file.error());
  co_return Json(path_text(file->path));
}

}  // namespace

void register_media(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                    std::shared_ptr<cache::LocalStore> store) {
  d.task("upload_file", params(arg::bytes("bytes"), arg::str("filename")), [api](Bytes bytes, std::string filename) {
    return upload(*api, std::move(bytes), std::move(filename));
  });
  // Large files: base64 pieces in order, then one upload of the whole.
  auto staged = std::make_shared<StagedUploads>();
  d.task("upload_file_piece", params(arg::str("uploadId"), arg::i64("offset"), arg::str("data")),
         [staged](std::string id, std::int64_t offset, std::string data) -> Result<Json> {
           if (offset < 0) return std::unexpected(AppError::other("upload piece offset is negative"));
           auto piece = encoding::base64_decode(data);
           if (!piece) {
             staged->drop(id);
             return std::unexpected(AppError::other("upload piece is not base64: " + piece.error()));
           }
           auto held = staged->append(id, static_cast<std::uint64_t>(offset), *piece);
           if (!held) return std::unexpected(held.error());
           return Json{{"received", *held}};
         });
  d.task("upload_file_staged", params(arg::str("uploadId"), arg::str("filename")),
         [api, staged](std::string id, std::string filename) {
           return upload_staged(*api, *staged, std::move(id), std::move(filename));
         });
  d.task("download_media", params(arg::str("url")),
         [api, store](std::string url) { return download(*api, *store, std::move(url)); });
  d.task("media_local_path", params(arg::str("url")),
         [api, store](std::string url) { return local_path(*api, *store, std::move(url)); });
}

}  // namespace korvallin::commands
