/*
 * Runs the verify-then-install chain against a real folder with keys and signatures produced by
 * minisign. The fixture lays out an installed 0.2.56 and a packed 0.2.57, and every test goes
 * through the install helper with that running version. One test expects the files to be replaced,
 * the other feeds in bad combinations and expects an exact message and an unchanged folder. That
 * second check counts directory entries, so helper files must be deleted before it runs.
 */
#include "framework/core/update/updater.h"

#include <gtest/gtest.h>

#include "framework/core/update/test_fixtures.h"

namespace zorvant::framework::update {
namespace {

using namespace test;

// The whole chain on a real install folder: a package signed (or not) by minisign at test time.
class VerifyAndInstall : public ::testing::Test {
 protected:
  // The program file holds its own version as text, so reading it back tells which version is
  // installed. old-only.txt is absent from the package and so shows whether files of the old
  // version outlive an install.
  void SetUp() override {
    install_ = dir_.path() / "app";
    writeText(install_ / "zorvant", "0.2.56");
    writeText(install_ / "old-only.txt", "old");
    fs::permissions(install_ / "zorvant", fs::perms(0755));
    key_ = makeKeyPair(dir_.path(), "release");
    package_ = dir_.path() / "zorvant-0.2.57.tar.gz";
    writeText(package_, gzip(tar({{"zorvant", '0', "0.2.57", 0755}})));
  }
  std::optional<std::string> install(const std::vector<std::uint8_t>& data, const std::string& signature,
                                     const std::string& version = "0.2.57", const std::string& key = "") {
    // An empty key argument selects the fixture's own key, so a test of a missing key has to pass
    // a blank such as " " instead.
    return verifyAndInstall(data, signature, key.empty() ? key_.settingText() : key, version, "0.2.56",
                            {install_.string(), "zorvant"});
  }
  // Checks the contents and also the number of entries beside the install folder, so a staging or
  // backup folder left there by a refused install would make it five and fail.
  bool untouched() const {
    return readText(install_ / "zorvant") == "0.2.56" && fs::exists(install_ / "old-only.txt") &&
           std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()) ==
               4;  // app, two key files, package
  }

  // Declared first and therefore destroyed last; the paths below all lie inside this folder, which
  // its destructor removes.
  TempDir dir_;
  fs::path install_, package_;
  KeyPair key_;
};

TEST_F(VerifyAndInstall, InstallsAGoodPackageInEitherForm) {
  for (Form form : {Form::Prehashed, Form::Legacy}) {
    // Puts the old program text back, since the first round has already replaced it with 0.2.57;
    // without this the second form could pass without installing anything.
    writeText(install_ / "zorvant", "0.2.56");
    // The comment is spelled out here instead of calling signedPackageComment, which pins the
    // exact wording that release signing has to use.
    const std::string signature = sign(key_, package_, form, "zorvant 0.2.57 linux-x86_64");
    ASSERT_EQ(install(bytes(readText(package_)), signature), std::nullopt);
    EXPECT_EQ(readText(install_ / "zorvant"), "0.2.57");
    EXPECT_FALSE(fs::exists(install_ / "old-only.txt"));
  }
}

TEST_F(VerifyAndInstall, RefusesAndLeavesTheInstallAsItWas) {
  // These prehashed signatures all go to the same .minisig file, each replacing the last. That
  // works because sign returns the file's text, which is kept in its own string.
  const std::string signature = sign(key_, package_, Form::Prehashed, signedPackageComment("0.2.57"));
  // The same bytes signed for other versions or platforms, or with minisign's own comment.
  const std::string forOlder = sign(key_, package_, Form::Prehashed, "zorvant 0.2.55 linux-x86_64");
  const std::string forNewer = sign(key_, package_, Form::Prehashed, "zorvant 0.2.58 linux-x86_64");
  const std::string forOtherPlatform = sign(key_, package_, Form::Prehashed, "zorvant 0.2.57 windows-x86_64");
  const std::string withPrefix = sign(key_, package_, Form::Prehashed, "zorvant 0.2.57 linux-x86_64 extra");
  const std::string unbound = sign(key_, package_, Form::Prehashed);
  const auto data = bytes(readText(package_));
  auto flipped = data;
  // Flips a single bit in the middle byte; XOR with a nonzero mask always changes the value.
  flipped[flipped.size() / 2] ^= 0x40;
  auto truncated = data;
  truncated.resize(data.size() - 10);
  const KeyPair other = makeKeyPair(dir_.path() / "other", "other");
  const std::string otherSignature = sign(other, package_, Form::Prehashed, signedPackageComment("0.2.57"));
  // The second key pair and the signature file have served their purpose once read into strings.
  // Removing them brings the folder back to the four entries untouched() expects.
  fs::remove_all(dir_.path() / "other");
  fs::remove(package_.string() + ".minisig");

  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::string signature, version, key;
    std::string error;
  };
  // The cases follow the order of the checks: "equal version" and "downgrade" carry a signature
  // for 0.2.57 yet expect the version message, because versions are compared first. "published as
  // another version" passes that comparison, as 58 > 56, and fails only on the signed comment.
  for (const auto& c : std::vector<Case>{
           {"one flipped byte", flipped, signature, "0.2.57", "",
            "подпись пакета не сходится: пакет изменён или повреждён"},
           {"truncated download", truncated, signature, "0.2.57", "",
            "подпись пакета не сходится: пакет изменён или повреждён"},
           {"another key", data, otherSignature, "0.2.57", "", "пакет подписан другим ключом"},
           {"no signature", data, "", "0.2.57", "", "у пакета нет подписи"},
           {"equal version", data, signature, "0.2.56", "", "версия 0.2.56 не новее установленной 0.2.56"},
           {"downgrade", data, signature, "0.2.9", "", "версия 0.2.9 не новее установленной 0.2.56"},
           {"no key configured", data, signature, "0.2.57", " ", "ключ проверки обновлений не задан"},
           // An older build published as a newer version: the signature holds, the version it names does not.
           {"signed for an older version", data, forOlder, "0.2.57", "",
            "подпись пакета выдана не для версии 0.2.57 (linux-x86_64)"},
           {"signed for a newer version", data, forNewer, "0.2.57", "",
            "подпись пакета выдана не для версии 0.2.57 (linux-x86_64)"},
           {"published as another version", data, signature, "0.2.58", "",
            "подпись пакета выдана не для версии 0.2.58 (linux-x86_64)"},
           {"signed for another platform", data, forOtherPlatform, "0.2.57", "",
            "подпись пакета выдана не для версии 0.2.57 (linux-x86_64)"},
           {"more after the platform", data, withPrefix, "0.2.57", "",
            "подпись пакета выдана не для версии 0.2.57 (linux-x86_64)"},
           {"minisign's own comment", data, unbound, "0.2.57", "",
            "подпись пакета выдана не для версии 0.2.57 (linux-x86_64)"}}) {
    // Comparing the whole message proves that the intended check refused the package, not an
    // earlier one.
    EXPECT_EQ(install(c.data, c.signature, c.version, c.key), std::optional<std::string>(c.error)) << c.name;
    EXPECT_TRUE(untouched()) << c.name;
  }
}

}  // namespace
}  // namespace zorvant::framework::update
