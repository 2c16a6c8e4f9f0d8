#include "ntrip/requests.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

const std::string kClientAgent = "User-Agent: NTRIP NtripTovaskGSMClient/1.00\r\n";

TEST(BuildClientRequest, IsByteExact) {
  // Credentials encoded with: printf 'user:password' | base64
  const struct {
    std::string_view user, password, mountPoint;
    std::string expected;
  } cases[] = {
      {"rover", "s3cret", "RTCM3",
       "GET /RTCM3 HTTP/1.0\r\n" + kClientAgent + "Authorization: Basic cm92ZXI6czNjcmV0\r\n\r\n"},
      // Empty credentials still carry the header, with the encoding of ":".
      {"", "", "MP", "GET /MP HTTP/1.0\r\n" + kClientAgent + "Authorization: Basic Og==\r\n\r\n"},
      // The mount point goes out as typed: a leading slash is kept, nothing is escaped.
      {"f", "o", "/a b%",
       "GET //a b% HTTP/1.0\r\n" + kClientAgent + "Authorization: Basic Zjpv\r\n\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildClientRequest(c.user, c.password, c.mountPoint), c.expected) << c.mountPoint;
  }
}

// The source-table requests with a login: the same bytes, the header added before the empty
// line. Credentials encoded with: printf 'surveyor:n0rth-star' | base64
TEST(WithBasicAuthorization, AddsTheHeaderAsTheLastLine) {
  const std::string header = "Authorization: Basic c3VydmV5b3I6bjBydGgtc3Rhcg==\r\n";
  EXPECT_EQ(WithBasicAuthorization(kSourceTableRequest, "surveyor", "n0rth-star"),
            "GET /SOURCETABLE HTTP/1.0\r\n" + header + "\r\n");
  EXPECT_EQ(
      WithBasicAuthorization(kFallbackSourceTableRequest, "surveyor", "n0rth-star"),
      "GET / HTTP/1.1\r\nUser-Agent: NTRIP quillon/1.0\r\nConnection: close\r\n" + header + "\r\n");
}

// Expected values from: printf 'user:password' | base64 -w 0
TEST(MakeBasicCredentials, EncodesThePairOnOneLineWhateverItsLength) {
  const struct {
    std::string_view user, password, expected;
  } cases[] = {
      // 57 bytes: the line-broken encoding would end in CR LF.
      {"Jürgen Müller-Lüdenscheidt", "Paßwort-Äpfel-Öl-Straße",
       "SsO8cmdlbiBNw7xsbGVyLUzDvGRlbnNjaGVpZHQ6UGHDn3dvcnQtw4RwZmVsLcOWbC1TdHJhw59l"},
      // 64 bytes in UTF-8 from 11 and 10 characters, within the entry limits.
      {"東京都庁測量技師第三班", "パスワードは秘密です",
       "5p2x5Lqs6YO95bqB5ris6YeP5oqA5bir56ys5LiJ54+tOuODkeOCueODr+ODvOODieOBr+enmOWvhuOBp+"
       "OBmQ=="},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeBasicCredentials(c.user, c.password), c.expected);
}

}  // namespace
}  // namespace quillon
