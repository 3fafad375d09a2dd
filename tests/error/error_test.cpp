#include <gtest/gtest.h>

#include "error.hpp"

namespace korvallin {
namespace {

struct Case {
  const char* name;
  AppError error;
  const char* record;  // compact, in wire order
  const char* display;
};

TEST(AppErrorTest, RecordsAndDisplayTexts) {
  const Case cases[] = {
      {"unauthenticated", AppError::unauthenticated(),
       R"({"kind":"unauthenticated","message":"not authenticated","status":401,"code":"unauthorized"})",
       "not authenticated"},
      {"network", AppError::network("timed out"), R"({"kind":"network","message":"timed out"})",
       "network error: timed out"},
      {"api with empty code", AppError::api(404, "", "no such chat"),
       R"({"kind":"api","message":"no such chat","status":404,"code":""})", "api error (404): no such chat"},
      {"cache", AppError::cache("disk I/O error"), R"({"kind":"cache","message":"disk I/O error"})",
       "cache error: disk I/O error"},
      {"serialization", AppError::serialization("EOF"), R"({"kind":"serialization","message":"EOF"})",
       "serialization error: EOF"},
      {"other", AppError::other("create data dir: denied"), R"({"kind":"other","message":"create data dir: denied"})",
       "create data dir: denied"},
      {"wallet locked", AppError::wallet(WalletError(WalletError::Kind::kLocked)),
       R"({"kind":"locked","message":"wallet is locked"})", "wallet is locked"},
      {"wallet with detail", AppError::wallet(WalletError(WalletError::Kind::kRpc, "503")),
       R"({"kind":"rpc","message":"network/rpc error: 503"})", "network/rpc error: 503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.serialize().dump(), c.record);
    EXPECT_EQ(c.error.display(), c.display);
  }
}

}  // namespace
}  // namespace korvallin
