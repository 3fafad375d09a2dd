// The session's token pair kept across restarts in "tokens.json", sealed for the current user.
#pragma once

#include <filesystem>
#include <memory>

#include "core/secure/data_protector.hpp"
#include "core/secure/tokens.hpp"
#include "error.hpp"

namespace korvallin {

// Shared by reference counting; any thread may call every method, and none touches the network.
class TokenStore {
 public:
  // The stored pair, read from the file only while no copy is held; the empty pair when
  // nothing usable is stored. A plain-JSON file left by an earlier run is sealed at once.
  // A file that cannot be read or unsealed is left as it is.
  Tokens load_tokens();
  // Seals the pair and replaces the file atomically; fails with Other "write tokens: {}",
  // keeping the previous copy and file.
  Result<void> save_tokens(const Tokens& tokens);
  // Deletes the file (a missing one is fine); from then on load_tokens answers the empty pair.
  // A file that stays fails with Other "delete tokens: {}": a later start would sign in with it.
  Result<void> clear_token_file();

  const std::filesystem::path& path() const;

  ~TokenStore();

 private:
  struct Impl;
  explicit TokenStore(std::unique_ptr<Impl> impl);
  friend Result<std::shared_ptr<TokenStore>> open_token_store(const std::filesystem::path&,
                                                              const DataProtector::Options&);
  std::unique_ptr<Impl> impl_;
};

// Creates `data_dir` (0700, with missing parents; failure: Other "create data dir: {}") and
// opens the data protection for "tokens.json" in it (the sealed files are those below `data_dir`
// unless `protection` names another folder). The file is not read here. A key that cannot be
// had makes sealed files unreadable and saves fail; it does not stop the store.
Result<std::shared_ptr<TokenStore>> open_token_store(const std::filesystem::path& data_dir,
                                                     const DataProtector::Options& protection = {});

}  // namespace korvallin
