/*
 * Exercises the folder checks on a real file system and the choice of folder through real
 * environment variables. The first test works under a temporary root named after the process id,
 * so concurrent runs stay apart; its steps build on each other there.
 */
#include "framework/core/private_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace zorvant::framework {
namespace {

TEST(PrivateDirectoryTest, OnlyARealFolderOfThisUserWithMode0700) {
  const std::filesystem::path root =
      std::filesystem::path(::testing::TempDir()) / ("private-" + std::to_string(::getpid()));
  // Clears leftovers of an earlier run that had the same process id.
  std::filesystem::remove_all(root);
  struct stat info {};

  const auto created = ensurePrivateDirectory(root / "a" / "b" / "frames");
  ASSERT_TRUE(created.has_value());
  ASSERT_EQ(::stat(created->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  std::filesystem::create_directory(root / "open");
  // Starts from mode 0777 to show that an existing folder is tightened, not refused.
  std::filesystem::permissions(root / "open", std::filesystem::perms::all);
  ASSERT_TRUE(ensurePrivateDirectory(root / "open").has_value());
  ASSERT_EQ(::stat((root / "open").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // The link's target was accepted just above, so the refusal can only come from the link itself.
  std::filesystem::create_directory_symlink(root / "open", root / "planted");
  std::string error;
  EXPECT_FALSE(ensurePrivateDirectory(root / "planted", &error).has_value());
  EXPECT_NE(error.find("not a directory"), std::string::npos);

  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(ensurePrivateDirectory(root / "file").has_value());
  EXPECT_FALSE(ensurePrivateDirectory("relative/path").has_value());
}

TEST(PrivateDirectoryTest, DefaultFolderIsInTheRuntimeFolderElseTheCache) {
  struct Case {
    const char* runtime;
    const char* cache;
    const char* home;
    const char* expected;
  };
  // In the third row the relative runtime folder counts as unset and there is no cache folder, so
  // the result comes from HOME.
  for (const Case& c :
       {Case{"/run/user/1000", "/c", "/h", "/run/user/1000/app.id"}, Case{nullptr, "/c", "/h", "/c/app.id"},
        Case{"relative", nullptr, "/h", "/h/.cache/app.id"}, Case{nullptr, nullptr, nullptr, "/.cache/app.id"}}) {
    // Null removes the variable, so no value carries over from the previous row.
    const auto set = [](const char* name, const char* value) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    };
    set("XDG_RUNTIME_DIR", c.runtime);
    set("XDG_CACHE_HOME", c.cache);
    set("HOME", c.home);
    EXPECT_EQ(defaultPrivateDirectory("app.id"), c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace zorvant::framework
