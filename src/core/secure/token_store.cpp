#include "core/secure/token_store.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/secure/atomic_file.hpp"
#include "core/secure/data_key.hpp"
#include "core/secure/private_dir.hpp"

namespace korvallin {
namespace {

struct StoredPair {
  Tokens tokens;
  bool sealed = false;
};

}  // namespace

struct TokenStore::Impl {
  Impl(std::filesystem::path file, Result<DataProtector> protection)
      : path(std::move(file)), protector(std::move(protection)) {}

  std::filesystem::path path;
  Result<DataProtector> protector;

  std::mutex cache_mu;
  std::optional<Tokens> cache;  // guarded by cache_mu, never held across file work

  // Orders each write or delete with the cache update after it, so the file and the copy
  // agree on which of two racing saves came last.
  std::mutex file_mu;

  std::optional<Tokens> cached() {
    std::lock_guard lock(cache_mu);
    return cache;
  }

  void remember(const Tokens& tokens) {
    std::lock_guard lock(cache_mu);
    cache = tokens;
  }

  // A save that finished while the file was being read wins over what was read.
  Tokens remember_if_absent(const Tokens& tokens) {
    std::lock_guard lock(cache_mu);
    if (!cache) cache = tokens;
    return *cache;
  }

  std::optional<std::string> unsealed_text(const std::string& content) const {
    if (!DataProtector::is_sealed(content)) return content;
    if (!protector) return std::nullopt;
    auto plain = protector->unseal(content);
    if (!plain) return std::nullopt;
    return std::move(*plain);
  }

  std::optional<StoredPair> read_stored_pair() const {
    auto content = read_file(path);
    if (!content || !*content) return std::nullopt;
    std::optional<std::string> text = unsealed_text(**content);
    if (!text) return std::nullopt;
    std::optional<Tokens> tokens = tokens_from_json(*text);
    wipe_secret(*text);
    if (!tokens) return std::nullopt;
    return StoredPair{std::move(*tokens), DataProtector::is_sealed(**content)};
  }

  Result<void> write_sealed(const Tokens& tokens) const {
    if (!protector) return std::unexpected(protector.error());
    auto text = tokens_to_json(tokens);
    if (!text) return std::unexpected(text.error());
    auto sealed = protector->seal(*text);
    wipe_secret(*text);
    if (!sealed) return std::unexpected(sealed.error());
    return write_file_atomically(path, *sealed);
  }

  // Only while the pair is still the current one: a save or clear since the read must not
  // be undone by an old plain file.
  void reseal_if_current(const Tokens& tokens) {
    std::lock_guard file_lock(file_mu);
    if (cached() != tokens) return;
    // A failure keeps the plain file, which stays readable and is sealed by the next save.
    (void)write_sealed(tokens);
  }
};

TokenStore::TokenStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TokenStore::~TokenStore() = default;

const std::filesystem::path& TokenStore::path() const { return impl_->path; }

Tokens TokenStore::load_tokens() {
  if (std::optional<Tokens> cached = impl_->cached()) return *cached;
  std::optional<StoredPair> stored = impl_->read_stored_pair();
  if (!stored) return impl_->remember_if_absent(Tokens{});
  Tokens current = impl_->remember_if_absent(stored->tokens);
  if (!stored->sealed) impl_->reseal_if_current(stored->tokens);
  return current;
}

Result<void> TokenStore::save_tokens(const Tokens& tokens) {
  std::lock_guard file_lock(impl_->file_mu);
  if (auto written = impl_->write_sealed(tokens); !written) {
    return std::unexpected(AppError::other("write tokens: " + written.error().display()));
  }
  impl_->remember(tokens);
  return {};
}

Result<void> TokenStore::clear_token_file() {
  std::lock_guard file_lock(impl_->file_mu);
  const bool kept = ::unlink(impl_->path.c_str()) != 0 && errno != ENOENT;
  const int error = errno;
  impl_->remember(Tokens{});
  if (kept) return std::unexpected(AppError::other("delete tokens: " + std::system_category().message(error)));
  return {};
}

Result<std::shared_ptr<TokenStore>> open_token_store(const std::filesystem::path& data_dir,
                                                     const DataProtector::Options& protection) {
  if (auto made = create_private_directories(data_dir); !made) {
    return std::unexpected(AppError::other("create data dir: " + made.error().display()));
  }
  DataProtector::Options options = protection;
  if (options.sealed_dir.empty()) options.sealed_dir = data_dir;
  auto impl = std::make_unique<TokenStore::Impl>(data_dir / "tokens.json", DataProtector::open(options));
  return std::shared_ptr<TokenStore>(new TokenStore(std::move(impl)));
}

}  // namespace korvallin
