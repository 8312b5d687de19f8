/*
 * Checks key reading and signature verification against keys and signatures made for the run. The
 * fixture's static members hold the folder, two key pairs and one file, which the tests share and
 * must leave unchanged. One table signs the file in both forms and verifies it, at times with the
 * wrong key or a changed byte; the last test edits a good signature's text instead.
 */
#include "framework/core/update/minisign.h"

#include <gtest/gtest.h>

#include "framework/core/update/test_fixtures.h"

namespace zorvant::framework::update {
namespace {

using namespace test;

// One key pair, a second one and a signed file for the whole suite: minisign runs a few times only.
class Minisign : public ::testing::Test {
 protected:
  // gtest calls this once for Minisign and again for MinisignCases, which has the fixture as its
  // base; the teardown in between frees the first set.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    key_ = new KeyPair(makeKeyPair(dir_->path(), "release"));
    other_ = new KeyPair(makeKeyPair(dir_->path(), "other"));
    file_ = dir_->path() / "package.tar.gz";
    // The length is given because a constructor from the literal alone would stop at the zero byte
    // and keep 15 of the 32 bytes.
    writeText(file_, std::string("zorvant package\0with a zero byte", 32));
  }
  static void TearDownTestSuite() {
    // The folder goes last, since the key pairs were made in it.
    delete key_;
    delete other_;
    delete dir_;
  }
  static PublicKey publicKey(const KeyPair& k) { return std::get<PublicKey>(parsePublicKey(k.settingText())); }

  static TempDir* dir_;
  static KeyPair* key_;
  static KeyPair* other_;
  static fs::path file_;
};

TempDir* Minisign::dir_ = nullptr;
KeyPair* Minisign::key_ = nullptr;
KeyPair* Minisign::other_ = nullptr;
fs::path Minisign::file_;

std::string base64Of(const std::string& text) {
  // The length from libsodium counts the closing NUL, which pop_back then removes.
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

TEST_F(Minisign, ReadsThePublicKeyInEachForm) {
  const std::string file = key_->publicText();
  // The key line is 56 characters: 42 bytes in base64, with no padding.
  const std::string line = file.substr(file.find('\n') + 1, 56);
  const auto a = parsePublicKey(key_->settingText());
  ASSERT_TRUE(std::holds_alternative<PublicKey>(a)) << std::get<std::string>(a);
  // The setting is the whole file in base64; its length varies, since minisign writes the key id's hex
  // without leading zeros in the comment line.
  EXPECT_EQ(key_->settingText(), base64Of(file));
  for (const std::string& form : {file, line}) {
    const auto b = parsePublicKey(form);
    ASSERT_TRUE(std::holds_alternative<PublicKey>(b)) << form;
    EXPECT_EQ(std::get<PublicKey>(b).keyId, std::get<PublicKey>(a).keyId);
    EXPECT_EQ(std::get<PublicKey>(b).key, std::get<PublicKey>(a).key);
  }
  EXPECT_EQ(std::get<std::string>(parsePublicKey("")), "ключ проверки обновлений не задан");
  // The second is a file whose key line is too short; the third decodes to 30 bytes instead of 42.
  for (const std::string& bad :
       std::vector<std::string>{"not base64!", base64Of("untrusted comment: x\nRWQ\n"), line.substr(0, 40)})
    EXPECT_EQ(std::get<std::string>(parsePublicKey(bad)), "ключ проверки обновлений не читается") << bad;
}

struct SignatureCase {
  const char* name;
  Form form;
  bool otherKey;
  bool flipByte;
  bool asBase64;
  const char* error;  // nullptr: verifies
};

class MinisignCases : public Minisign, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(MinisignCases, VerifiesOverTheExactBytes) {
  const auto& c = GetParam();
  const std::string signature = sign(c.otherKey ? *other_ : *key_, file_, c.form);
  auto data = bytes(readText(file_));
  // Changes one bit in the middle and keeps the length: in the 32-byte file, byte 16 turns from
  // 'w' to 'v'.
  if (c.flipByte) data[data.size() / 2] ^= 0x01;
  // The first key is used in every case, so a signature by the other pair fails on its key id.
  const auto result = verifySignature(data, c.asBase64 ? base64Of(signature) : signature, publicKey(*key_));
  if (c.error == nullptr) EXPECT_EQ(result, std::nullopt) << *result;
  else EXPECT_EQ(result, std::optional<std::string>(c.error));
}

constexpr const char* kMismatch = "подпись пакета не сходится: пакет изменён или повреждён";

// A flipped byte gives the same error in both forms, while the other key is reported before the
// data is looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, MinisignCases,
    ::testing::Values(
        SignatureCase{"prehashed", Form::Prehashed, false, false, true, nullptr},
        SignatureCase{"legacy", Form::Legacy, false, false, true, nullptr},
        SignatureCase{"prehashed_as_text", Form::Prehashed, false, false, false, nullptr},
        SignatureCase{"prehashed_flipped", Form::Prehashed, false, true, true, kMismatch},
        SignatureCase{"legacy_flipped", Form::Legacy, false, true, true, kMismatch},
        SignatureCase{"prehashed_other_key", Form::Prehashed, true, false, true, "пакет подписан другим ключом"},
        SignatureCase{"legacy_other_key", Form::Legacy, true, false, true, "пакет подписан другим ключом"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Minisign, RefusesMissingDamagedAndAlteredSignatures) {
  const auto data = bytes(readText(file_));
  const std::string good = sign(*key_, file_, Form::Prehashed);
  std::string comment = good;
  // The leading newline keeps the search from matching inside "untrusted comment: "; 18 is the
  // length of the searched text, so the x lands at the start of the comment.
  comment.insert(comment.find("\ntrusted comment: ") + 18, "x");
  // Searching from size - 2 skips the final newline, so the cut falls before the fourth row.
  std::string lines3 = good.substr(0, good.rfind('\n', good.size() - 2));
  std::string algorithm = good;
  // "RUS…" is the base64 of "ED"; "RXS…" decodes to an unknown algorithm.
  algorithm[algorithm.find("\nRU") + 2] = 'X';

  for (const auto& [signature, error] :
       std::vector<std::pair<std::string, std::string>>{{"", "у пакета нет подписи"},
                                                        {"\n", "у пакета нет подписи"},
                                                        {"bm90IGEgc2lnbmF0dXJl", "подпись пакета не читается"},
                                                        {"%%%", "подпись пакета не читается"},
                                                        {lines3, "подпись пакета не читается"},
                                                        {comment, "доверенный комментарий подписи изменён"},
                                                        {algorithm, "подпись пакета сделана неизвестным способом"}})
    EXPECT_EQ(verifySignature(data, signature, publicKey(*key_)), std::optional<std::string>(error)) << signature;
}

}  // namespace
}  // namespace zorvant::framework::update
