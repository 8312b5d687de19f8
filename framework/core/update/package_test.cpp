#include "framework/core/update/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "framework/core/update/test_fixtures.h"

namespace zorvant::framework::update {
namespace {

using namespace test;

std::optional<std::string> unpack(const std::string& archive, const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const auto data = bytes(archive);
  auto result = unpackTarGz(data, fd);
  ::close(fd);
  return result;
}

std::vector<std::string> listing(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Unpack, WritesFilesAndFoldersWithTheirModes) {
  TempDir dir;
  const std::string longName = std::string(120, 'n') + "/file";
  const auto error = unpack(gzip(tar({{"./", '5'},
                                      {"./zorvant", '0', "#!binary", 04755},
                                      {"./lib/", '5'},
                                      {"./lib/data.bin", '0', std::string("a\0b", 3), 0644},
                                      {"deep/er/x", '0', "x"},
                                      {longName, '0', "long"}})),
                            dir.path());
  ASSERT_EQ(error, std::nullopt) << *error;
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"deep/", "deep/er/", "deep/er/x", "lib/", "lib/data.bin",
                                                           std::string(120, 'n') + "/", longName, "zorvant"}));
  EXPECT_EQ(readText(dir.path() / "lib/data.bin"), std::string("a\0b", 3));
  EXPECT_EQ(readText(dir.path() / longName), "long");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "zorvant").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-id bits are dropped";
}

TEST(Unpack, ReadsWhatTheTarProgramWrites) {
  TempDir dir;
  writeText(dir.path() / "src/zorvant", "program");
  writeText(dir.path() / "src/sub/readme.txt", "текст");
  ASSERT_EQ(run("tar czf " + quoted(dir.path() / "p.tar.gz") + " -C " + quoted(dir.path() / "src") + " ."), 0);
  fs::create_directory(dir.path() / "out");
  ASSERT_EQ(unpack(readText(dir.path() / "p.tar.gz"), dir.path() / "out"), std::nullopt);
  EXPECT_EQ(listing(dir.path() / "out"), (std::vector<std::string>{"sub/", "sub/readme.txt", "zorvant"}));
  EXPECT_EQ(readText(dir.path() / "out/sub/readme.txt"), "текст");
}

struct BadArchive {
  const char* name;
  std::vector<TarEntry> entries;
  const char* error;
};

class UnsafeArchive : public ::testing::TestWithParam<BadArchive> {};

TEST_P(UnsafeArchive, IsRefusedAndWritesNothingOutside) {
  TempDir dir;
  fs::create_directory(dir.path() / "target");
  const auto error = unpack(gzip(tar(GetParam().entries)), dir.path() / "target");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind(GetParam().error, 0), 0u) << *error;
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"target/"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeArchive,
    ::testing::Values(
        BadArchive{"parent", {{"../evil", '0', "x"}}, "путь в архиве выходит за папку установки"},
        BadArchive{"nested_parent", {{"a/../../evil", '0', "x"}}, "путь в архиве выходит за папку установки"},
        BadArchive{"absolute", {{"/tmp/evil", '0', "x"}}, "путь в архиве выходит за папку установки"},
        BadArchive{"symlink", {{"link", '2', "", 0777, "/etc"}}, "в архиве запись не файл и не папка"},
        BadArchive{"symlink_then_file",
                   {{"link", '2', "", 0777, ".."}, {"link/evil", '0', "x"}},
                   "в архиве запись не файл и не папка"},
        BadArchive{"hard_link", {{"hard", '1', "", 0644, "/etc/passwd"}}, "в архиве запись не файл и не папка"},
        BadArchive{"device", {{"dev", '3'}}, "в архиве запись не файл и не папка"},
        BadArchive{"long_parent",
                   {{std::string(101, 'a') + "/../../evil", '0', "x"}},
                   "путь в архиве выходит за папку установки"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unpack, RefusesDamagedArchives) {
  TempDir dir;
  const std::string good = gzip(tar({{"zorvant", '0', std::string(5000, 'z')}}));
  std::string badChecksum = tar({{"zorvant", '0', "z"}});
  badChecksum[0] = 'Z';
  for (const auto& [archive, error] : std::vector<std::pair<std::string, std::string>>{
           {good.substr(0, good.size() / 2), "архив обрывается"},
           {"plain text, not gzip", "архив повреждён (gzip)"},
           {gzip(badChecksum), "заголовок архива повреждён"},
           {gzip(tar({{"zorvant", '0', std::string(5000, 'z')}}).substr(0, 2048)), "архив обрывается"}}) {
    EXPECT_EQ(unpack(archive, dir.path()), std::optional<std::string>(error));
  }
}

// The install folder as the running program sees it, with a file only the old version has.
struct Install {
  TempDir root;
  fs::path dir = root.path() / "zorvant";
  Install() {
    writeText(dir / "zorvant", "old program");
    writeText(dir / "old-only.txt", "old");
    fs::permissions(dir / "zorvant", fs::perms(0755));
  }
  std::vector<std::string> besideInstall() const { return listing(root.path()); }
};

TEST(InstallPackage, SwapsTheWholeFolder) {
  Install install;
  fs::permissions(install.dir, fs::perms(0750));
  const auto archive =
      bytes(gzip(tar({{"zorvant", '0', "new program", 0755}, {"zorvant-screenshare", '0', "h", 0755}})));
  ASSERT_EQ(installPackage(archive, {install.dir.string(), "zorvant"}), std::nullopt);
  EXPECT_EQ(install.besideInstall(),
            (std::vector<std::string>{"zorvant/", "zorvant/zorvant", "zorvant/zorvant-screenshare"}));
  EXPECT_EQ(readText(install.dir / "zorvant"), "new program");
  EXPECT_EQ(fs::status(install.dir).permissions() & fs::perms::all, fs::perms(0750));
}

TEST(InstallPackage, AFailureLeavesTheInstallUntouched) {
  const std::string good = gzip(tar({{"zorvant", '0', "new", 0755}}));
  for (const auto& [archive, error] : std::vector<std::pair<std::string, std::string>>{
           {gzip(tar({{"readme", '0', "no program"}})), "в пакете обновления нет программы zorvant"},
           {gzip(tar({{"zorvant", '0', "not executable", 0644}})), "в пакете обновления нет программы zorvant"},
           {gzip(tar({{"zorvant", '5'}})), "в пакете обновления нет программы zorvant"},
           {gzip(tar({{"zorvant", '0', "new", 0755}, {"../escape", '0', "x"}})),
            "пакет обновления не распаковывается: путь в архиве выходит за папку установки: ../escape"},
           {good.substr(0, good.size() - 12), "пакет обновления не распаковывается: архив обрывается"}}) {
    Install install;
    EXPECT_EQ(installPackage(bytes(archive), {install.dir.string(), "zorvant"}), std::optional<std::string>(error));
    EXPECT_EQ(install.besideInstall(),
              (std::vector<std::string>{"zorvant/", "zorvant/old-only.txt", "zorvant/zorvant"}));
    EXPECT_EQ(readText(install.dir / "zorvant"), "old program");
  }
}

TEST(InstallPackage, AnUnwritableOrMissingFolderIsAClearError) {
  const auto archive = bytes(gzip(tar({{"zorvant", '0', "new", 0755}})));
  EXPECT_EQ(installPackage(archive, {"/nonexistent-zorvant/zorvant", "zorvant"}),
            std::optional<std::string>("папка установки не найдена: /nonexistent-zorvant/zorvant"));

  // The root user writes anywhere but into /proc.
  const bool root = ::geteuid() == 0;
  Install install;
  fs::path dir = install.dir;
  if (root) dir = "/proc/self";
  else fs::permissions(install.root.path(), fs::perms(0555));
  const auto error = installPackage(archive, {dir.string(), "zorvant"});
  fs::permissions(install.root.path(), fs::perms(0755));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("папка установки недоступна для записи", 0), 0u) << *error;
  EXPECT_EQ(install.besideInstall(), (std::vector<std::string>{"zorvant/", "zorvant/old-only.txt", "zorvant/zorvant"}));
}

}  // namespace
}  // namespace zorvant::framework::update
