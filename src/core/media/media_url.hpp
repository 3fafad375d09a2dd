// Which media URLs the host fetches, the text it fetches them by, the cache file that text maps
// to and the MIME type a name suggests. Pure functions; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::media {

// Only the server's own upload files: a "/uploads/" path (without dot segments or backslashes,
// which would name another server path) or an absolute URL on the server's host, a sub-domain
// of it, a loopback host or one of the service's fixed hosts, whose path lies in "/uploads/".
// The answer always starts with `base_url` (trailing "/" removed). Other "media url is not
// allowed"; Other "empty media url" for blank text.
Result<std::string> resolve_media_url(std::string_view base_url, std::string_view url);

// 16 lower-case hex digits of SipHash-1-3 (zero key) over the URL and one 0xFF byte, ".", and the
// extension of the URL's path ("bin" when there is none or it would name a sub-directory).
std::filesystem::path media_cache_path(const std::filesystem::path& cache_dir, std::string_view resolved_url);

// By the ending of the URL's path, ignoring case; "application/octet-stream" when unknown.
std::string guess_media_mime(std::string_view url_or_path);

}  // namespace korvallin::media
