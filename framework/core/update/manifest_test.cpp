/*
 * Runs the manifest parser, the check for a newer version and the address rule on fixed inputs,
 * with no network. Tables of cases feed the parameterized tests, so a new case needs only a new
 * row. Expected error texts are compared in full, so a changed message must be changed here too.
 */
#include "framework/core/update/manifest.h"

#include <gtest/gtest.h>

#include "framework/core/update/updater.h"

namespace zorvant::framework::update {
namespace {

// Two platforms with different addresses, so that reading the wrong entry shows up in the url and
// signature checks.
const std::string kGood = R"({"version":"0.2.57","notes":"Папки; звук","pub_date":"2026-01-02T03:04:05Z",
  "platforms":{"linux-x86_64":{"url":"https://updates.example/z.tar.gz","signature":"c2ln"},
               "windows-x86_64":{"url":"https://updates.example/z.exe","signature":"x"}}})";

TEST(Manifest, ReadsThePlatformEntry) {
  const auto parsed = parseManifest(kGood);
  // The streamed std::get runs only when the assertion fails, which is when the variant does hold
  // the error string.
  ASSERT_TRUE(std::holds_alternative<Manifest>(parsed)) << std::get<std::string>(parsed);
  const auto& m = std::get<Manifest>(parsed);
  EXPECT_EQ(m.version, "0.2.57");
  EXPECT_EQ(m.notes, "Папки; звук");
  EXPECT_EQ(m.pubDate, "2026-01-02T03:04:05Z");
  EXPECT_EQ(m.url, "https://updates.example/z.tar.gz");
  EXPECT_EQ(m.signature, "c2ln");
}

struct BadCase {
  const char* json;
  const char* error;
};

class BadManifest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadManifest, SaysWhatIsWrong) {
  // The platform is left to its default, linux-x86_64, which the expected texts name.
  const auto parsed = parseManifest(GetParam().json);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_EQ(std::get<std::string>(parsed), GetParam().error);
}

// The rows follow the parser's order of checks. "[1]" is valid JSON but no object, so it counts as
// unreadable; the number 57 is a version of the wrong type and is reported like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadManifest,
    ::testing::Values(BadCase{"", "манифест обновлений не читается"},
                      BadCase{"<html>", "манифест обновлений не читается"},
                      BadCase{"[1]", "манифест обновлений не читается"},
                      BadCase{R"({"notes":"x","platforms":{}})", "в манифесте обновлений нет версии"},
                      BadCase{R"({"version":57,"platforms":{}})", "в манифесте обновлений нет версии"},
                      BadCase{R"({"version":"новая","platforms":{}})", "неверная версия в манифесте обновлений: новая"},
                      BadCase{R"({"version":"1.0.0"})", "в манифесте обновлений нет платформ"},
                      BadCase{R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://x"}}})",
                              "в манифесте обновлений нет сборки для linux-x86_64"},
                      BadCase{R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"x"}}})",
                              "в манифесте обновлений нет адреса пакета для linux-x86_64"}));

TEST(Manifest, OffersOnlyANewerVersion) {
  // No signature is given: checking for an update must work without one.
  const auto manifestFor = [](const char* version) {
    return std::string(R"({"version":")") + version + R"(","platforms":{"linux-x86_64":{"url":"https://x/p"}}})";
  };
  // Parts compare as numbers: 0.2.10 is above 0.2.9, though as text it would sort below. An equal
  // version is not offered, nor a pre-release of the running one.
  for (const auto& [manifest, running, offered] :
       std::vector<std::tuple<const char*, const char*, bool>>{{"0.2.10", "0.2.9", true},
                                                               {"0.2.9", "0.2.10", false},
                                                               {"0.2.56", "0.2.56", false},
                                                               {"0.2.57", "0.2.56", true},
                                                               {"1.0.0-rc.1", "1.0.0", false}}) {
    const auto result = checkManifest(manifestFor(manifest), running);
    ASSERT_TRUE((std::holds_alternative<std::optional<Manifest>>(result))) << manifest;
    EXPECT_EQ(std::get<std::optional<Manifest>>(result).has_value(), offered) << manifest << " over " << running;
  }
  // A manifest without a version must give an error, not the empty optional that means nothing
  // newer.
  EXPECT_TRUE(std::holds_alternative<std::string>(checkManifest("{}", "0.2.56")));
}

struct AddressCase {
  const char* scheme;
  const char* host;
  bool allowed;
};

class UpdateAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(UpdateAddress, HttpsAlwaysPlainHttpOnlyOnLoopback) {
  EXPECT_EQ(isAllowedUpdateAddress(GetParam().scheme, GetParam().host), GetParam().allowed)
      << GetParam().scheme << "://" << GetParam().host;
}

// "127.0.0" has only three octets, and "127.0.0.1.evil.example" starts with four good ones but
// fails at the fifth part. The empty host is refused even for https.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAddress,
    ::testing::Values(AddressCase{"https", "updates.zorvant.ru", true}, AddressCase{"https", "10.0.0.1", true},
                      AddressCase{"http", "127.0.0.1", true}, AddressCase{"http", "127.8.9.10", true},
                      AddressCase{"http", "localhost", true}, AddressCase{"http", "::1", true},
                      AddressCase{"http", "[::1]", true}, AddressCase{"http", "updates.zorvant.ru", false},
                      AddressCase{"http", "128.0.0.1", false}, AddressCase{"http", "127.0.0.1.evil.example", false},
                      AddressCase{"http", "127.0.0", false}, AddressCase{"http", "localhost.evil.example", false},
                      AddressCase{"http", "10.0.0.1", false}, AddressCase{"ftp", "127.0.0.1", false},
                      AddressCase{"file", "", false}, AddressCase{"https", "", false}));

}  // namespace
}  // namespace zorvant::framework::update
