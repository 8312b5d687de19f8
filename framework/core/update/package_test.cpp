/*
 * Checks the three entry points of package.h on real folders in the file system: the bare
 * unpacker, the whole install and the tidying of leftovers. Archives are built in memory from tar
 * entries and gzip, handed over as bytes, and judged both by the returned reason and by what is
 * then on disk. The hostile archives run as a parameterized suite, on a worker thread with a time
 * limit, so that an endless loop shows as a failure. Install tests start from a small old install
 * in a temporary folder, and the tidy tests add leftover folders and a made-up process tree to it.
 * Expected listings are compared whole, so a stray file fails a test just as a missing one does.
 */
#include "framework/core/update/package.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "framework/core/update/test_fixtures.h"

namespace zorvant::framework::update {
namespace {

using namespace test;

// Opens the folder for the unpacker and closes it again here. The folder must exist beforehand. An
// empty result means success, as with unpackTarGz itself.
std::optional<std::string> unpack(const std::string& archive, const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  // The unpacker takes a span, which owns nothing, so the bytes stay in a local for the length of
  // the call.
  const auto data = bytes(archive);
  auto result = unpackTarGz(data, fd);
  ::close(fd);
  return result;
}

// Paths below `root`, relative to it, with "/" after a folder so that a file and a folder of the
// same name differ. Sorted, because directory iteration has no fixed order.
std::vector<std::string> listing(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Unpack, WritesFilesAndFoldersWithTheirModes) {
  TempDir dir;
  // 120 characters do not fit the 100-byte name field of a tar header, so this name has to travel
  // in another way.
  const std::string longName = std::string(120, 'n') + "/file";
  const auto error = unpack(gzip(tar({{"./", '5'},
                                      {"./zorvant", '0', "#!binary", 04755},
                                      {"./lib/", '5'},
                                      {"./lib/data.bin", '0', std::string("a\0b", 3), 0644},
                                      {"deep/er/x", '0', "x"},
                                      {longName, '0', "long"}})),
                            dir.path());
  ASSERT_EQ(error, std::nullopt) << *error;
  // "./" names the target itself and adds nothing to the list. "deep/" and "deep/er/" have no
  // entries of their own: the unpacker must make the parents of "deep/er/x".
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"deep/", "deep/er/", "deep/er/x", "lib/", "lib/data.bin",
                                                           std::string(120, 'n') + "/", longName, "zorvant"}));
  // The length is given because a plain literal would end at the NUL, leaving "a" and hiding a
  // cut-off file.
  EXPECT_EQ(readText(dir.path() / "lib/data.bin"), std::string("a\0b", 3));
  EXPECT_EQ(readText(dir.path() / longName), "long");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "zorvant").c_str(), &st), 0);
  // The entry asks for 04755. The mask 07777 keeps the set-id and sticky bits in view; with 0777
  // the check would pass even if they had been kept.
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-id bits are dropped";
}

TEST(Unpack, ReadsWhatTheTarProgramWrites) {
  TempDir dir;
  writeText(dir.path() / "src/zorvant", "program");
  writeText(dir.path() / "src/sub/readme.txt", "текст");
  // The archive is written beside "src", not in it, so that tar does not meet its own output while
  // packing the folder.
  ASSERT_EQ(run("tar czf " + quoted(dir.path() / "p.tar.gz") + " -C " + quoted(dir.path() / "src") + " ."), 0);
  fs::create_directory(dir.path() / "out");
  ASSERT_EQ(unpack(readText(dir.path() / "p.tar.gz"), dir.path() / "out"), std::nullopt);
  EXPECT_EQ(listing(dir.path() / "out"), (std::vector<std::string>{"sub/", "sub/readme.txt", "zorvant"}));
  EXPECT_EQ(readText(dir.path() / "out/sub/readme.txt"), "текст");
}

// Runs `fn` on a thread of its own until it answers or has worked for a second (of its own processor
// time, so that a loaded machine does not count): an unpack that loops for ever fails the case
// instead of hanging the suite, and is left to the process's end.
std::optional<std::optional<std::string>> answerWithinASecond(std::function<std::optional<std::string>()> fn) {
  // Shared with the worker, because a detached worker may still set the value after this function
  // has returned and its locals are gone.
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = promise->get_future();
  std::thread worker([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  clockid_t clock{};
  // Where the thread's own clock cannot be had, the one-minute wall-clock limit below is the sole
  // one.
  const bool timed = ::pthread_getcpuclockid(worker.native_handle(), &clock) == 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    timespec used{};
    // `tv_sec` holds whole seconds, so 0.99 s of processor time goes on and 1.00 s is overtime. If
    // the clock cannot be read the worker is not blamed, and the loop goes on to the next wait.
    const bool overtime = timed && ::clock_gettime(clock, &used) == 0 && used.tv_sec >= 1;
    // A blocked thread uses no processor time and would not reach the first limit; the wall clock
    // ends that wait.
    if (overtime || std::chrono::steady_clock::now() > until) {
      // Destroying a thread that is still joinable ends the whole process, so it is let go before
      // the return.
      worker.detach();
      return std::nullopt;
    }
  }
  worker.join();
  // Two levels: an empty outer value means no answer in time, an empty inner one means that `fn`
  // reported success.
  return answer.get();
}

std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// One archive that must be refused. `name` becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores; `error` is the start of the expected reason.
struct HostileCase {
  const char* name;
  std::vector<TarEntry> entries;
  const char* error;
  // When empty, the unpacker overload without limits is called, so the case runs against its own
  // limits.
  std::optional<UnpackLimits> limits = std::nullopt;
};

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

// "install/zorvant" stands for the live install and "install/target" takes the unpack. An entry
// that climbs one or two levels therefore still lands inside the temporary folder, where the walk
// below finds it.
TEST_P(HostileArchive, IsRefusedAtOnceAndWritesNothingOutside) {
  const auto& c = GetParam();
  TempDir dir;
  fs::create_directories(dir.path() / "install" / "zorvant");
  const fs::path target = dir.path() / "install" / "target";
  fs::create_directory(target);
  const auto archive = bytes(gzip(tar(c.entries)));
  // Everything is captured by value: after a timeout the worker may outlive this test and its
  // locals.
  const auto answer = answerWithinASecond([archive, target, limits = c.limits] {
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
    auto result = limits ? unpackTarGz(archive, fd, *limits) : unpackTarGz(archive, fd);
    ::close(fd);
    return result;
  });
  ASSERT_TRUE(answer.has_value()) << "no answer within a second of work";
  ASSERT_TRUE(answer->has_value()) << "accepted";
  // Compares the start of the message, since the unpacker may add the name of the entry after it.
  EXPECT_EQ((*answer)->rfind(c.error, 0), 0u) << **answer;
  // Beside the target and in the live install nothing new; inside it nothing but files and folders.
  std::vector<std::string> outside;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    EXPECT_FALSE(e.is_symlink()) << e.path();
    EXPECT_TRUE(e.is_directory() || e.is_regular_file()) << e.path();
    // Relative to the target, the target itself is ".", its parent "..", the live install
    // "../zorvant" and an unpacked file plain "x". So a leading ".." marks what lies outside.
    const auto relative = fs::relative(e.path(), target).string();
    if (relative != "." && relative.rfind("..", 0) == 0) outside.push_back(fs::relative(e.path(), dir.path()));
  }
  std::sort(outside.begin(), outside.end());
  // Just the two folders made above; an escaped file would appear as a third path.
  EXPECT_EQ(outside, (std::vector<std::string>{"install", "install/zorvant"}));
}

// The expected beginnings of the reasons. Different texts for different checks show that an
// archive was refused by the intended check and not by another one.
const char* const kOutside = "путь в архиве выходит за папку установки";
const char* const kControl = "в имени записи архива есть управляющие символы";
const char* const kNotFile = "в архиве запись не файл и не папка";
const char* const kBadPax = "запись pax в архиве повреждена";
const char* const kTooMany = "в архиве слишком много записей";
const char* const kTooLarge = "пакет обновления слишком велик";

// An archive size of 0 still gets the 1 MiB floor for inflated data, so in these tiny archives the
// counts are reached long before the byte limit.
UnpackLimits smallLimits(std::size_t entries, std::size_t records) {
  UnpackLimits limits = UnpackLimits::forArchive(0);
  limits.maxEntries = entries;
  limits.maxPaxRecords = records;
  return limits;
}

// A pax length counts its own digits, the space and the newline: "11 path=xy" has 10 bytes, one
// short. 184467440737095516170 is ten times 2^64 plus 10, so unchecked 64-bit arithmetic would
// wrap it to a believable 10. For the caps, the fifth folder exceeds 4 entries and the third
// record exceeds 2. The 2 GiB size is declared without data and is above the 1 GiB ceiling; the 8
// MiB of zeros compress so well that the limit stays near its 1 MiB floor.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileArchive,
    ::testing::Values(
        HostileCase{"parent", {{"../evil", '0', "x"}}, kOutside},
        HostileCase{"nested_parent", {{"a/../../evil", '0', "x"}}, kOutside},
        HostileCase{"absolute", {{"/tmp/evil", '0', "x"}}, kOutside},
        // "..\0x" is not ".." as a string, but the system call stops at the NUL.
        HostileCase{"pax_path_with_nul_beside_the_install",
                    {{"pax", 'x', paxRecord("path", std::string("..\0/ESCAPED", 11))}, {"placeholder", '0', "x"}},
                    kControl},
        HostileCase{"pax_path_with_nul_into_the_live_install",
                    {{"pax", 'x', paxRecord("path", std::string("..\0/zorvant/x", 13))}, {"placeholder", '0', "x"}},
                    kControl},
        HostileCase{"control_byte_in_a_name", {{"a\nb", '0', "x"}}, kControl},
        // Behind a first record, a wrapped -6 took the reading position back to that record, for ever.
        HostileCase{"pax_length_minus_six",
                    {{"pax", 'x', paxRecord("a", "1") + "-6 path=x\n"}, {"placeholder", '0', "x"}},
                    kBadPax},
        HostileCase{"pax_length_minus_six_first", {{"pax", 'x', "-6 path=x\n"}, {"placeholder", '0', "x"}}, kBadPax},
        HostileCase{
            "pax_length_shorter_than_its_prefix", {{"pax", 'x', "3 path=x\n"}, {"placeholder", '0', "x"}}, kBadPax},
        HostileCase{"pax_length_past_the_end", {{"pax", 'x', "99 path=x\n"}, {"placeholder", '0', "x"}}, kBadPax},
        HostileCase{"pax_length_overflowing",
                    {{"pax", 'x', "184467440737095516170 path=x\n"}, {"placeholder", '0', "x"}},
                    kBadPax},
        HostileCase{"pax_length_with_a_sign", {{"pax", 'x', "+11 path=x\n"}, {"placeholder", '0', "x"}}, kBadPax},
        HostileCase{"pax_record_without_its_newline", {{"pax", 'x', "11 path=xy"}, {"placeholder", '0', "x"}}, kBadPax},
        HostileCase{"pax_parent", {{"pax", 'x', paxRecord("path", "../evil")}, {"placeholder", '0', "x"}}, kOutside},
        HostileCase{"gnu_long_name_parent",
                    {{"././@LongLink", 'L', "../../evil" + zeros(1)}, {"placeholder", '0', "x"}},
                    kOutside},
        HostileCase{"gnu_long_name_with_nul",
                    {{"././@LongLink", 'L', std::string("ok\0/../../evil", 14) + zeros(1)}, {"placeholder", '0', "x"}},
                    kControl},
        HostileCase{"long_parent", {{std::string(101, 'a') + "/../../evil", '0', "x"}}, kOutside},
        HostileCase{"ustar_prefix_parent", {{"evil", '0', "x", 0644, "", ".."}}, kOutside},
        HostileCase{"ustar_prefix_nested_parent", {{"evil", '0', "x", 0644, "", "a/../.."}}, kOutside},
        HostileCase{"symlink", {{"link", '2', "", 0777, "/etc"}}, kNotFile},
        HostileCase{"symlink_then_file", {{"link", '2', "", 0777, ".."}, {"link/evil", '0', "x"}}, kNotFile},
        HostileCase{"hard_link", {{"hard", '1', "", 0644, "/etc/passwd"}}, kNotFile},
        HostileCase{"device", {{"dev", '3'}}, kNotFile}, HostileCase{"fifo", {{"fifo", '6'}}, kNotFile},
        HostileCase{"entries_over_the_cap",
                    {{"a/", '5'}, {"b/", '5'}, {"c/", '5'}, {"d/", '5'}, {"e/", '5'}},
                    kTooMany,
                    smallLimits(4, 100)},
        HostileCase{"pax_records_over_the_cap",
                    {{"pax", 'x', paxRecord("a", "1") + paxRecord("b", "2") + paxRecord("path", "x")},
                     {"placeholder", '0', "x"}},
                    kTooMany,
                    smallLimits(100, 2)},
        HostileCase{"declared_size_over_the_cap", {{"big", '0', "", 0644, "", "", 2ull << 30}}, kTooLarge},
        HostileCase{"compressed_bomb", {{"bomb", '0', zeros(8 << 20)}}, kTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unpack, RefusesDamagedArchives) {
  TempDir dir;
  const std::string good = gzip(tar({{"zorvant", '0', std::string(5000, 'z')}}));
  std::string badChecksum = tar({{"zorvant", '0', "z"}});
  // Changes the first byte of the name after the checksum was stored: 'z' to 'Z' lowers the
  // header's byte sum by 32, so the two no longer agree.
  badChecksum[0] = 'Z';
  // The first and last cases are cut at different layers. The first loses half of the gzip stream;
  // the last is a whole gzip stream around a tar cut at 2048 bytes, a 512-byte header and 1536 of
  // the 5000 data bytes. Both must give the same reason.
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
  // Initialized from `root`, so it must stay declared after it.
  fs::path dir = root.path() / "zorvant";
  Install() {
    writeText(dir / "zorvant", "old program");
    writeText(dir / "old-only.txt", "old");
    fs::permissions(dir / "zorvant", fs::perms(0755));
  }
  // Lists the parent with the install in it, so an unpack folder left beside the install shows up
  // too.
  std::vector<std::string> besideInstall() const { return listing(root.path()); }
};

TEST(InstallPackage, SwapsTheWholeFolder) {
  Install install;
  // An unusual mode, so that the last check can tell a mode carried over from the old folder from
  // a default one.
  fs::permissions(install.dir, fs::perms(0750));
  const auto archive =
      bytes(gzip(tar({{"zorvant", '0', "new program", 0755}, {"zorvant-screenshare", '0', "h", 0755}})));
  ASSERT_EQ(installPackage(archive, {install.dir.string(), "zorvant"}), std::nullopt);
  // "old-only.txt" must be gone: the new folder replaces the old one and is not merged into it.
  EXPECT_EQ(install.besideInstall(),
            (std::vector<std::string>{"zorvant/", "zorvant/zorvant", "zorvant/zorvant-screenshare"}));
  EXPECT_EQ(readText(install.dir / "zorvant"), "new program");
  EXPECT_EQ(fs::status(install.dir).permissions() & fs::perms::all, fs::perms(0750));
}

TEST(InstallPackage, AFailureLeavesTheInstallUntouched) {
  const std::string good = gzip(tar({{"zorvant", '0', "new", 0755}}));
  // The first three unpack well and fail the check for the program: absent, not executable, or a
  // folder of that name. The fourth fails after a good program was already written. The last loses
  // 12 bytes, the 8-byte gzip trailer and the final 4 bytes of compressed data.
  for (const auto& [archive, error] : std::vector<std::pair<std::string, std::string>>{
           {gzip(tar({{"readme", '0', "no program"}})), "в пакете обновления нет программы zorvant"},
           {gzip(tar({{"zorvant", '0', "not executable", 0644}})), "в пакете обновления нет программы zorvant"},
           {gzip(tar({{"zorvant", '5'}})), "в пакете обновления нет программы zorvant"},
           {gzip(tar({{"zorvant", '0', "new", 0755}, {"../escape", '0', "x"}})),
            "пакет обновления не распаковывается: путь в архиве выходит за папку установки: ../escape"},
           {good.substr(0, good.size() - 12), "пакет обновления не распаковывается: архив обрывается"}}) {
    // Made anew for each case, so that damage done by one cannot hide in or spill into the next.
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
  // Permission bits do not stop root. "/proc/self" does exist, which gets past the check for a
  // missing folder, but no new folder can be made beside it.
  if (root) dir = "/proc/self";
  else fs::permissions(install.root.path(), fs::perms(0555));
  const auto error = installPackage(archive, {dir.string(), "zorvant"});
  // Put back before the checks, because a failed ASSERT leaves the test at once and in a 0555
  // folder an ordinary user can remove nothing.
  fs::permissions(install.root.path(), fs::perms(0755));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("папка установки недоступна для записи", 0), 0u) << *error;
  EXPECT_EQ(install.besideInstall(), (std::vector<std::string>{"zorvant/", "zorvant/old-only.txt", "zorvant/zorvant"}));
}

TEST(InstallPackage, ACancelledInstallStopsBeforeTheSwapAndLeavesNothing) {
  // Enough data, and data that does not compress, that the unpack is still running when the flag is set.
  std::string data(16 << 20, '\0');
  // A fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  const auto archive = bytes(gzip(tar({{"zorvant", '0', "new", 0755}, {"data.bin", '0', data}})));

  Install already;
  // Set before the call, this half does not depend on timing: the install must notice the flag and
  // clean up after itself.
  CancelFlag set{true};
  EXPECT_EQ(installPackage(archive, {already.dir.string(), "zorvant"}, &set),
            std::optional<std::string>("установка обновления прервана"));
  EXPECT_EQ(already.besideInstall(), (std::vector<std::string>{"zorvant/", "zorvant/old-only.txt", "zorvant/zorvant"}));

  Install install;
  CancelFlag cancel{false};
  // Races the install on purpose. The thread holds `cancel` by reference, so it is joined before
  // the checks, and before the flag goes out of scope.
  std::thread quit([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel = true;
  });
  const auto error = installPackage(archive, {install.dir.string(), "zorvant"}, &cancel);
  quit.join();
  // Either it was stopped before the swap, or it had already swapped whole: never a mixed install.
  if (error) {
    EXPECT_EQ(*error, "установка обновления прервана");
    EXPECT_EQ(install.besideInstall(),
              (std::vector<std::string>{"zorvant/", "zorvant/old-only.txt", "zorvant/zorvant"}));
  } else {
    EXPECT_EQ(install.besideInstall(), (std::vector<std::string>{"zorvant/", "zorvant/data.bin", "zorvant/zorvant"}));
  }
}

// What kills during earlier installs leave beside the install, and a /proc of our own making.
struct Leftovers : Install {
  // Lies inside the temporary folder, so names() leaves it out. It is created by the first
  // process(); a test without one passes a path that does not exist.
  fs::path proc = root.path() / "proc";
  fs::path beside(const std::string& name) const { return root.path() / name; }
  // Makes a leftover with a nested file, so that removing it has to go down the tree. `complete`
  // adds an executable program, which is what makes a moved-aside copy fit to be put back.
  void folder(const std::string& name, bool complete) {
    writeText(beside(name) / "lib" / "part.bin", "partial");
    if (complete) {
      writeText(beside(name) / "zorvant", "program");
      fs::permissions(beside(name) / "zorvant", fs::perms(0755));
    }
  }
  /** A process whose `what` ("exe", "cwd" or "fd/3") points at `path`. */
  void process(int pid, const std::string& what, const fs::path& path) {
    // "fd/3" needs the folder "fd" below the process id, while "exe" and "cwd" need just the id's
    // folder; taking the parent covers both.
    fs::create_directories((proc / std::to_string(pid) / what).parent_path());
    fs::create_symlink(path, proc / std::to_string(pid) / what);
  }
  // Names directly beside the install, without their contents, which is enough to see which
  // folders survived.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root.path()))
      if (e.path() != proc) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(TidyInstallFolder, RemovesWhatInterruptedInstallsLeftUnlessAProcessHoldsIt) {
  Leftovers l;
  l.folder(".zorvant.update-Ab12Cd", false);     // killed during the unpack
  l.folder(".zorvant.update-Ef34Gh", true);      // the old install, swapped out, killed during its removal
  l.folder(".zorvant.update-Ij56Kl.old", true);  // the fallback's old install
  l.folder(".zorvant.update-Mn78Op", false);     // another process unpacks there now
  l.folder(".zorvant.update-Qr90St.old", true);  // an old version still runs from there
  l.folder(".zorvant.update-Uv12Wx", false);     // a process works in there
  l.folder(".zorvant.update-short", false);      // not a name the installer makes
  l.folder(".other.update-Ab12Cd", false);       // another install's
  writeText(l.beside(".zorvant.update-Yz34Ab"), "a file, not a folder");
  // The name fits the installer's pattern, but it is a link to the live install. Following it
  // during removal would delete the install itself.
  fs::create_directory_symlink(l.dir, l.beside(".zorvant.update-Cd56Ef"));
  // The open file lies two levels down, so a holder must be recognized by a path below the folder
  // and not just by the folder's own path.
  l.process(100, "fd/3", l.beside(".zorvant.update-Mn78Op") / "lib" / "part.bin");
  l.process(200, "exe", l.beside(".zorvant.update-Qr90St.old") / "zorvant");
  l.process(300, "cwd", l.beside(".zorvant.update-Uv12Wx"));
  fs::create_directories(l.proc / "self");  // not a process id

  const auto result = tidyInstallFolder({l.dir.string(), "zorvant"}, l.proc.string());
  EXPECT_FALSE(result.restored);
  // Ab12Cd, Ef34Gh and Ij56Kl.old: names that fit, real folders, held by no process.
  EXPECT_EQ(result.removed.size(), 3u);
  EXPECT_EQ(l.names(),
            (std::vector<std::string>{".other.update-Ab12Cd", ".zorvant.update-Cd56Ef", ".zorvant.update-Mn78Op",
                                      ".zorvant.update-Qr90St.old", ".zorvant.update-Uv12Wx", ".zorvant.update-Yz34Ab",
                                      ".zorvant.update-short", "zorvant"}));
  EXPECT_EQ(readText(l.dir / "zorvant"), "old program") << "the link's target is left alone";
}

TEST(TidyInstallFolder, PutsTheOldInstallBackWhenAKillCameBetweenTheFallbacksRenames) {
  // The install was moved aside whole and the new folder never moved in.
  Leftovers l;
  // Moves the real install aside, so its "old-only.txt" can later prove which folder came back.
  fs::rename(l.dir, l.beside(".zorvant.update-Ab12Cd.old"));
  // This one holds a program as well, yet the ".old" copy must win: its program reads "old
  // program", the one here just "program".
  l.folder(".zorvant.update-Ab12Cd", true);
  l.folder(".zorvant.update-Ef34Gh.old", false);  // moved aside, but no program in it: not an install
  // No process was set up, so the process root does not exist; the leftovers must be removed all
  // the same.
  const auto result = tidyInstallFolder({l.dir.string(), "zorvant"}, l.proc.string());
  EXPECT_TRUE(result.restored);
  EXPECT_EQ(l.names(), (std::vector<std::string>{"zorvant"}));
  EXPECT_EQ(readText(l.dir / "zorvant"), "old program");
  EXPECT_EQ(readText(l.dir / "old-only.txt"), "old");

  // With the install in place an aside copy is only a leftover, complete or not.
  l.folder(".zorvant.update-Ij56Kl.old", true);
  // The copy's program reads "program", so the last check would notice if it had replaced the
  // install.
  EXPECT_FALSE(tidyInstallFolder({l.dir.string(), "zorvant"}, l.proc.string()).restored);
  EXPECT_EQ(l.names(), (std::vector<std::string>{"zorvant"}));
  EXPECT_EQ(readText(l.dir / "zorvant"), "old program");
}

// installPackage has no parameter for a process root, so the made-up one plays no part here.
TEST(InstallPackage, TidiesLeftoversBeforeItInstalls) {
  Leftovers l;
  l.folder(".zorvant.update-Ab12Cd", false);
  l.folder(".zorvant.update-Ef34Gh.old", true);
  const auto archive = bytes(gzip(tar({{"zorvant", '0', "new program", 0755}})));
  ASSERT_EQ(installPackage(archive, {l.dir.string(), "zorvant"}), std::nullopt);
  // One name left means that both old leftovers and the folders of this very install are gone.
  EXPECT_EQ(l.names(), (std::vector<std::string>{"zorvant"}));
  EXPECT_EQ(readText(l.dir / "zorvant"), "new program");
}

}  // namespace
}  // namespace zorvant::framework::update
