#include "ntrip/requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "common/text.h"

namespace quillon {
namespace {

const std::string kClientAgent = "User-Agent: NTRIP NtripTovaskGSMClient/1.00\r\n";

// Credentials encoded with: printf 'user:password' | base64 -w 0
TEST(BuildClientRequest, IsByteExactWithTheCredentialsOnOneLineWhateverTheLocale) {
  const struct {
    std::string_view user, password, mountPoint, credentials;
  } cases[] = {
      {"rover", "s3cret", "RTCM3", "cm92ZXI6czNjcmV0"},
      {"", "", "MP", "Og=="},       // empty credentials still carry the header
      {"f", "o", "/a b%", "Zjpv"},  // the mount point as typed: nothing escaped, a "/" kept
      // 57 bytes: the line-broken encoding would end in CR LF.
      {"Jürgen Müller-Lüdenscheidt", "Paßwort-Äpfel-Öl-Straße", "MP",
       "SsO8cmdlbiBNw7xsbGVyLUzDvGRlbnNjaGVpZHQ6UGHDn3dvcnQtw4RwZmVsLcOWbC1TdHJhw59l"},
      // 64 bytes in UTF-8 from 11 and 10 characters, within the entry limits.
      {"東京都庁測量技師第三班", "パスワードは秘密です", "MP",
       "5p2x5Lqs6YO95bqB5ris6YeP5oqA5bir56ys5LiJ54+tOuODkeOCueODr+ODvOODieOBr+enmOWvhuOBp+OBmQ=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildClientRequest(c.user, c.password, c.mountPoint),
              "GET /" + std::string(c.mountPoint) + " HTTP/1.0\r\n" + kClientAgent +
                  "Authorization: Basic " + std::string(c.credentials) + "\r\n\r\n")
        << c.mountPoint;
  }
  // A service runs in the C locale, a desktop in a UTF-8 one: the caster gets the same bytes.
  // Expected: printf '%s' 'jane.surveyor@example.com:p\xC3\xA4ss' | base64 -w 0
  const std::string header =
      "Authorization: Basic amFuZS5zdXJ2ZXlvckBleGFtcGxlLmNvbTpww6Rzcw==\r\n";
  int tried = 0;
  // de_DE.UTF-8 only where it has been generated; C and C.UTF-8 are always there.
  for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    ++tried;
    char password[256];
    WideToEightBit(u"p\u00E4ss", password, sizeof password);
    EXPECT_NE(BuildClientRequest("jane.surveyor@example.com", password, "MP").find(header),
              std::string::npos)
        << locale;
    EXPECT_EQ(std::u16string(EightBitToWide(password)), u"p\u00E4ss") << locale;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_GE(tried, 2);
}

// From the NTRIP 2.0 standard's examples; credentials: printf 'rover:s3cret' | base64 and so on.
TEST(BuildVersion2Requests, AreByteExact) {
  const std::string rover = "Authorization: Basic cm92ZXI6czNjcmV0\r\n";
  const std::string v2 = "Ntrip-Version: Ntrip/2.0\r\n";
  const std::string close = "Connection: close\r\n\r\n";
  const BasicLogin login{"rover", "s3cret"};
  // The scheme's own port is left out of Host; IPv6 addresses go in brackets.
  const std::pair<CasterHost, std::string_view> hosts[] = {
      {{"caster.example.net", 443, true}, "caster.example.net"},
      {{"caster.example.net", 80, false}, "caster.example.net"},
      {{"caster.example.net", 443, false}, "caster.example.net:443"},
      {{"2001:db8::1", 2101, false}, "[2001:db8::1]:2101"},
      {{"fe80::1%eth0", 2101, false}, "[fe80::1%25eth0]:2101"},
  };
  for (const auto& [caster, host] : hosts) {
    EXPECT_EQ(BuildVersion2ClientRequest(caster, "MP", login),
              "GET /MP HTTP/1.1\r\nHost: " + std::string(host) + "\r\n" + v2 + kClientAgent +
                  rover + close);
  }
  const CasterHost caster{"ntrip.example.com", 2101, false};
  const std::string host = "Host: ntrip.example.com:2101\r\n" + v2;
  const std::pair<std::string, std::string> requests[] = {
      {BuildVersion2ClientRequest(caster, "RTCM3EPH", login),
       "GET /RTCM3EPH HTTP/1.1\r\n" + host + kClientAgent + rover + close},
      // "Do not use NTRIP authentication.": no authorization header at all.
      {BuildVersion2ClientRequest(caster, "RTCM3EPH", std::nullopt),
       "GET /RTCM3EPH HTTP/1.1\r\n" + host + kClientAgent + close},
      {BuildVersion2ServerRequest(caster, "BUCU0", {"base-7", "upl0ad"}),
       "POST /BUCU0 HTTP/1.1\r\n" + host +
           "Authorization: Basic YmFzZS03OnVwbDBhZA==\r\nUser-Agent: NTRIP NtripServerZEP/0.9\r\n"
           "Transfer-Encoding: chunked\r\n" +
           close},
      {BuildVersion2SourceTableRequest(caster, std::nullopt),
       "GET / HTTP/1.1\r\n" + host + kClientAgent + close},
      {BuildVersion2SourceTableRequest(caster, login),
       "GET / HTTP/1.1\r\n" + host + kClientAgent + rover + close},
      // Version 1's source-table requests, the fallback with the Host that HTTP/1.1 requires.
      {WithBasicAuthorization(kSourceTableRequest, "rover", "s3cret"),
       "GET /SOURCETABLE HTTP/1.0\r\n" + rover + "\r\n"},
      {WithBasicAuthorization(BuildFallbackSourceTableRequest(caster), "rover", "s3cret"),
       "GET / HTTP/1.1\r\nHost: ntrip.example.com:2101\r\nUser-Agent: NTRIP quillon/1.0\r\n"
       "Connection: close\r\n" +
           rover + "\r\n"},
  };
  for (const auto& [request, expected] : requests) EXPECT_EQ(request, expected);
}

// No byte the user typed can end a request line or split it (the front ends refuse them too).
TEST(BuildVersion2Requests, CarryNoControlCharacterOrBlankFromTheUsersTexts) {
  const struct {
    std::string_view mountPoint, target;
  } targets[] = {
      {"RTCM3", "/RTCM3"},
      {"/a/b_c-d.e~", "//a/b_c-d.e~"},
      {"a b%?#", "/a%20b%25%3F%23"},
      {"M\xC3\xBCnchen", "/M%C3%BCnchen"},
      {"MP\r\nX-Injected: 1", "/MP%0D%0AX-Injected:%201"},
  };
  for (const auto& t : targets) EXPECT_EQ(MountPointTarget(t.mountPoint), t.target);
  const std::string request = BuildVersion2ClientRequest(
      {"evil\r\nX-Injected: 1", 2101, false}, "MP\r\nX-Injected: 2", BasicLogin{"u\r\n", "p"});
  EXPECT_EQ(request.find("\nX-Injected"), std::string::npos);
  // Only the request's own line ends: request line, Host, version, agent, login, close, empty.
  EXPECT_EQ(std::count(request.begin(), request.end(), '\n'), 7);
  EXPECT_EQ(std::count(request.begin(), request.end(), '\r'), 7);
}

}  // namespace
}  // namespace quillon
