#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server_fixture.hpp"

namespace korvallin::api {
namespace {

using nlohmann::json;

class UploadTest : public testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    client_ = make_client();
  }

  // The upload command's way: the client's renewal rule around one multipart attempt.
  Result<json> upload(const std::string& name, const std::vector<std::uint8_t>& content) {
    const api::ApiClient::Attempt attempt = [&](const std::string& token) {
      return client_->upload_multipart(token, name, content);
    };
    return await(client_->with_renewal(attempt));
  }

  // A plain GET of an uploaded file's URL, as media downloads send it: no token, no platform header.
  Result<HttpReply> fetch(const std::string& url) const {
    HttpRequest request;
    request.url = url;
    request.platform_header = false;
    return loop_.run(http_.send(request));
  }

  static std::vector<json> uploads_sent() { return server().requests("/api/v1/uploads"); }

  std::shared_ptr<ApiClient> client_;
  HttpTransport http_{loop_.executor(), HttpSettings{}};
};

TEST_F(UploadTest, AFileUploadedWithARenewedTokenIsFetchedBackUnchanged) {
  // Every byte value, then bytes that look like a part's end.
  std::vector<std::uint8_t> content;
  for (int b = 0; b < 256; ++b) content.push_back(static_cast<std::uint8_t>(b));
  for (char c : std::string("\r\n--\r\n\r\n")) content.push_back(static_cast<std::uint8_t>(c));
  sign_in(*client_);
  server().post("tokens/expire");

  auto reply = upload("voice note.ogg", content);
  ASSERT_TRUE(reply.has_value()) << reply.error().display();
  EXPECT_EQ((*reply)["name"], "voice note.ogg");
  EXPECT_EQ((*reply)["size"], content.size());
  const std::string url = reply->value("url", "");
  EXPECT_TRUE(url.starts_with(server().url() + "/uploads/")) << url;

  const auto sent = uploads_sent();
  ASSERT_EQ(sent.size(), 2u);  // refused with the expired token, then sent again
  EXPECT_EQ(server().requests("/api/v1/auth/refresh").size(), 1u);
  const json parts = sent[1]["body"]["parts"];
  ASSERT_EQ(parts.size(), 1u) << parts;
  EXPECT_EQ(parts[0]["name"], "file");
  EXPECT_EQ(parts[0]["filename"], "voice note.ogg");
  EXPECT_EQ(parts[0]["size"], content.size());
  EXPECT_FALSE(sent[1]["headers"].contains("x-client-platform"));

  auto fetched = fetch(url);
  ASSERT_TRUE(fetched.has_value()) << fetched.error().display();
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(std::vector<std::uint8_t>(fetched->body.begin(), fetched->body.end()), content);
}

TEST_F(UploadTest, UploadsWithoutASessionOrAboveTheLimitAreRefused) {
  const std::vector<std::uint8_t> small{'x'};
  auto anonymous = upload("a.txt", small);
  ASSERT_FALSE(anonymous.has_value());
  EXPECT_TRUE(anonymous.error().is<UnauthenticatedError>());
  EXPECT_TRUE(uploads_sent().empty());

  sign_in(*client_);
  auto large = upload("big.bin", std::vector<std::uint8_t>(50 * 1024 * 1024 + 1, 'x'));
  ASSERT_FALSE(large.has_value());
  const auto* failure = large.error().get<ApiFailure>();
  ASSERT_NE(failure, nullptr) << large.error().display();
  EXPECT_EQ(failure->status, 413);
  EXPECT_EQ(failure->code, "payload_too_large");
  EXPECT_EQ(server().requests("/api/v1/auth/refresh").size(), 0u);  // a final refusal renews nothing
}

}  // namespace
}  // namespace korvallin::api
