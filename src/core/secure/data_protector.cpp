#include "core/secure/data_protector.hpp"

#include <climits>

#include "core/secure/aes_gcm.hpp"
#include "core/secure/atomic_file.hpp"
#include "core/secure/data_key.hpp"
#include "core/secure/key_source.hpp"

namespace korvallin {
namespace {

// The magic cannot begin a JSON text, so sealed files are told from plain ones left by
// earlier runs; the version byte leaves room for another cipher.
constexpr std::string_view kMagic = "KVSEALED";
constexpr char kVersion = 1;
constexpr std::size_t kHeaderSize = kMagic.size() + 1;

AppError seal_failure() { return AppError::other("seal data: cipher failure"); }

AppError unseal_failure() {
  return AppError::other("unseal data: damaged, or sealed for another user or key");
}

std::string header() { return std::string(kMagic) + kVersion; }

std::string read_machine_id(const std::filesystem::path& file) {
  auto content = read_file(file);
  std::string id = content && *content ? std::move(**content) : std::string();
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

}  // namespace

struct DataProtector::Impl {
  DataKey key;
  std::string machine_id;

  // The header is authenticated too, so the version cannot be swapped; the machine id never
  // leaves this process, it only has to match.
  std::string associated_data(std::string_view header_bytes) const {
    return std::string(header_bytes.substr(0, kHeaderSize)) + machine_id;
  }
};

DataProtector::DataProtector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DataProtector::DataProtector(DataProtector&&) noexcept = default;
DataProtector& DataProtector::operator=(DataProtector&&) noexcept = default;
DataProtector::~DataProtector() = default;

Result<DataProtector> DataProtector::open(const Options& options) {
  std::filesystem::path key_file = options.key_file;
  if (key_file.empty()) {
    auto fallback = default_key_file();
    if (!fallback) return std::unexpected(fallback.error());
    key_file = std::move(*fallback);
  }
  auto key = obtain_data_key(key_file, options.sealed_dir);
  if (!key) return std::unexpected(key.error());
  return DataProtector(std::make_unique<Impl>(Impl{std::move(*key), read_machine_id(options.machine_id_file)}));
}

bool DataProtector::is_sealed(std::string_view content) { return content.starts_with(kMagic); }

Result<std::string> DataProtector::seal(std::string_view plain) const {
  if (plain.size() > INT_MAX - kHeaderSize - aes_gcm::kOverhead) {
    return std::unexpected(AppError::other("seal data: too large"));
  }
  std::string sealed = header();
  auto box = aes_gcm::seal(impl_->key.bytes(), plain, impl_->associated_data(sealed));
  if (!box) return std::unexpected(seal_failure());
  sealed += *box;
  return sealed;
}

Result<std::string> DataProtector::unseal(std::string_view sealed) const {
  if (!is_sealed(sealed)) return std::unexpected(AppError::other("unseal data: not sealed data"));
  if (sealed.size() < kHeaderSize + aes_gcm::kOverhead) return std::unexpected(unseal_failure());
  if (sealed[kMagic.size()] != kVersion) {
    return std::unexpected(AppError::other("unseal data: unknown format version"));
  }
  auto plain = aes_gcm::open(impl_->key.bytes(), sealed.substr(kHeaderSize), impl_->associated_data(sealed));
  if (!plain) return std::unexpected(unseal_failure());
  return std::move(*plain);
}

}  // namespace korvallin
