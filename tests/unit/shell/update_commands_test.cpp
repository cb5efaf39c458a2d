/*
 * Drives the begin, chunk and install commands against real files in a scratch TMPDIR, with
 * recording scripts in place of the programs that install would start. The fixture's slot carries
 * one download from command to command: begin names and empties the file, chunk appends to it, and
 * install checks it, starts it and schedules the exit. Further slots and forked children play
 * other instances or an unprivileged user. Several tests change owners or drop to another user, so
 * they need to run as root.
 */
#include "shell/update/update_commands.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "base/glib_handle.h"
#include "base/os_error.h"
#include "stand_ins.h"

namespace {

namespace fs = std::filesystem;
using namespace kolmi::shell;
using kolmi::os_error_text;
using kolmi::test::ForkedChild;
using kolmi::test::ScopedEnv;
using kolmi::test::TempDir;
using kolmi::test::StandIns;
using kolmi::test::wait_until;
using Clock = std::chrono::steady_clock;

// Serves as both user id and group id.
constexpr uid_t kNobody = 65534;

// The encoder's buffer belongs to the handle; the return copies it into a std::string before the
// handle is destroyed.
std::string base64(std::string_view bytes) {
  kolmi::GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return text.get();
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat reports on a link itself, not its target. The mask drops the file type and keeps the
// permission bits with setuid, setgid and sticky.
mode_t mode_of(const fs::path& path) {
  struct stat status;
  EXPECT_EQ(lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// Runs `body` in a child process as the unprivileged user "nobody" and gives what it returns.
std::string as_nobody(const std::function<std::string()>& body) {
  ForkedChild child([&] {
    // Groups go before the user id, because once root is given up the process may no longer change
    // them. A failure is returned as the answer, so the caller's comparison shows it. The body
    // works on the child's copy of the fixture, and the parent's slot stays as it was.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      return std::string("could not drop privileges");
    }
    return body();
  });
  return child.answer();
}

// Success values are printed as JSON, so a path appears in quotes (ok "/x/a.deb") and a byte count
// does not (ok 2).
std::string reply_text(const kolmi::webshell::Reply& reply) {
  return reply.has_value() ? "ok " + reply->dump() : "error " + reply.error();
}

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed umask makes the modes of new files predictable, for example 0644 for a plain
    // download. It is process-wide, so TearDown puts the old one back. The update folder is
    // deliberately not created here, since tests check when the commands create it.
    saved_umask = umask(022);
    tmp = scratch.path() / "tmp";
    fs::create_directories(tmp);
    env.set("TMPDIR", tmp.string());
    folder = tmp / "kolmi-update";
  }

  kolmi::webshell::Reply chunk(std::string_view bytes) {
    return kolmi_update_chunk(slot, base64(bytes), [&](const UpdateProgress& p) { events.push_back(p); });
  }

  // A finished download of `bytes` under `name`, announced with its size.
  fs::path downloaded(const std::string& name, const std::string& bytes) {
    // Announcing the real size lets the later install pass its comparison of received bytes with
    // the total.
    auto begun = kolmi_update_begin(slot, name, bytes.size());
    EXPECT_TRUE(begun.has_value()) << reply_text(begun);
    EXPECT_TRUE(chunk(bytes).has_value());
    return folder / name;
  }

  // The exit thread may outlive the test, so what it records is shared, not the fixture's.
  struct ExitRecord {
    // The starting values -1 and 0 mean that no exit has been requested yet.
    std::atomic<int> code{-1};
    std::atomic<Clock::rep> requested_at{0};
  };

  // The code is stored before the time, so a test that has seen a non-zero time can rely on the
  // code. Returning true tells the command that the exit was taken on; the second, empty function
  // is the clean-up for the other case.
  ExitScheduler recording_exit() {
    return {[record = exit](int code) {
              record->code = code;
              record->requested_at = Clock::now().time_since_epoch().count();
              return true;
            },
            {}};
  }

  void TearDown() override { umask(saved_umask); }

  mode_t saved_umask = 0;
  ScopedEnv env;
  TempDir scratch;
  fs::path tmp;
  fs::path folder;
  UpdateSlot slot;
  std::vector<UpdateProgress> events;
  std::shared_ptr<ExitRecord> exit = std::make_shared<ExitRecord>();
};

TEST_F(Update, BeginCreatesAnEmptyFileInAPrivateFolder) {
  // With no umask in the way, the 0700 checked below has to come from the command itself.
  umask(0);
  const fs::path nested = tmp / "not" / "yet";
  env.set("TMPDIR", nested.string());
  auto reply = kolmi_update_begin(slot, "C:\\Users\\me\\Downloads\\Setup.EXE", 0);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const fs::path file = nested / "kolmi-update" / "Setup.EXE";
  EXPECT_EQ(reply->get<std::string>(), file.string());
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(mode_of(nested / "kolmi-update"), 0700u);

  // An existing folder of ours is made private; an existing file is emptied.
  fs::permissions(nested / "kolmi-update", fs::perms::all);
  std::ofstream(file) << "old";
  ASSERT_TRUE(kolmi_update_begin(slot, "Setup.EXE", 0).has_value());
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(mode_of(nested / "kolmi-update"), 0700u);
}

TEST_F(Update, BeginRefusesNamesBeforeTouchingTheDisk) {
  EXPECT_EQ(kolmi_update_begin(slot, "dir/", 0).error(), "bad installer name");
  // With ".deb" this name is 133 bytes long, above the accepted 128.
  EXPECT_EQ(kolmi_update_begin(slot, std::string(129, 'a') + ".deb", 0).error(), "bad installer name");
  EXPECT_EQ(kolmi_update_begin(slot, "installer.tar.gz", 0).error(), "unsupported installer kind");
  EXPECT_FALSE(fs::exists(folder));
}

// Four things can sit where the folder belongs, each with its own error: a link to a directory and
// a dangling link (ELOOP), another user's directory (EPERM, even for root) and a plain file
// (EEXIST).
TEST_F(Update, FolderThatIsNotOursIsRefused) {
  const fs::path elsewhere = scratch.path() / "elsewhere";
  fs::create_directories(elsewhere);

  fs::create_directory_symlink(elsewhere, folder);
  EXPECT_EQ(kolmi_update_begin(slot, "a.deb", 0).error(), os_error_text(ELOOP));
  fs::remove(folder);

  fs::create_symlink(scratch.path() / "missing", folder);
  EXPECT_EQ(kolmi_update_begin(slot, "a.deb", 0).error(), os_error_text(ELOOP));
  fs::remove(folder);

  fs::create_directory(folder);
  ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(kolmi_update_begin(slot, "a.deb", 0).error(), os_error_text(EPERM));
  EXPECT_TRUE(fs::is_empty(folder));
  // The mode is still the one from creation, so ownership is judged before the folder is made
  // private.
  EXPECT_EQ(mode_of(folder), 0755u);
  fs::remove(folder);

  std::ofstream(folder) << "a file";
  EXPECT_EQ(kolmi_update_begin(slot, "a.deb", 0).error(), os_error_text(EEXIST));

  EXPECT_TRUE(fs::is_empty(elsewhere));
  // None of the refused begins left a download in the slot.
  EXPECT_FALSE(kolmi_update_chunk(slot, base64("x"), {}).has_value());
}

TEST_F(Update, AnotherUsersFolderIsRefusedForAnUnprivilegedUser) {
  // The unprivileged child must be able to reach the scratch folder and create entries in tmp,
  // which gets the world-writable, sticky mode usual for a shared temporary directory.
  fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);

  // Planted first by someone else (here root), world-writable.
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all);
  EXPECT_EQ(as_nobody([&] { return reply_text(kolmi_update_begin(slot, "a.deb", 0)); }),
            "error " + os_error_text(EPERM));
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove(folder);

  // Nobody's own folder, created on first use.
  EXPECT_EQ(as_nobody([&] { return reply_text(kolmi_update_begin(slot, "a.deb", 0)); }),
            "ok \"" + (folder / "a.deb").string() + "\"");
  struct stat status;
  ASSERT_EQ(lstat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// An empty chunk counts as a chunk and sends its own progress event, hence three events. Two of
// three bytes round to 67 percent; four of three are capped at 100, yet the extra byte is still
// written and makes install fail. A total of 0 means unknown size and gives -1.
TEST_F(Update, ChunksAppendAndReportProgressInOrder) {
  ASSERT_TRUE(kolmi_update_begin(slot, "a.deb", 3).has_value());
  EXPECT_EQ(*chunk("AB"), 2);
  EXPECT_EQ(*chunk(""), 2);
  EXPECT_EQ(*chunk("CD"), 4);
  EXPECT_EQ(contents(folder / "a.deb"), "ABCD");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(progress_payload(events[0]), R"({"received":2,"total":3,"percent":67})");
  EXPECT_EQ(progress_payload(events[2]), R"({"received":4,"total":3,"percent":100})");
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(), "size mismatch");

  ASSERT_TRUE(kolmi_update_begin(slot, "b.deb", 0).has_value());
  EXPECT_EQ(*chunk("xyz"), 3);
  EXPECT_EQ(events.back().percent, -1);
}

TEST_F(Update, ChunkErrorsLeaveTheSlotAlone) {
  EXPECT_EQ(chunk("A").error(), "no download in progress");
  ASSERT_TRUE(kolmi_update_begin(slot, "a.deb", 0).has_value());
  ASSERT_EQ(*chunk("AB"), 2);
  // "-" belongs to the URL-safe alphabet, which is not accepted.
  EXPECT_EQ(kolmi_update_chunk(slot, "QQ-", {}).error(), "bad base64");

  // The download file swapped for a link, then removed.
  fs::rename(folder / "a.deb", folder / "moved.deb");
  // The link leads to the very file the slot is downloading, and is refused all the same because
  // links are not followed.
  fs::create_symlink(folder / "moved.deb", folder / "a.deb");
  EXPECT_EQ(chunk("C").error(), os_error_text(ELOOP));
  fs::remove(folder / "a.deb");
  EXPECT_EQ(chunk("C").error(), os_error_text(ENOENT));
  EXPECT_EQ(contents(folder / "moved.deb"), "AB");
  EXPECT_EQ(events.size(), 1u);

  fs::rename(folder / "moved.deb", folder / "a.deb");
  // A count of 3 shows that the failed chunks changed neither the file nor the received total, and
  // that the download goes on once its file is back under its name.
  EXPECT_EQ(*chunk("C"), 3);
}

// This runs as an unprivileged user because root would ignore the read-only mode. The mode changes
// after begin and still stops the next chunk, so a descriptor opened at begin is not enough to
// write. Two of four bytes remain counted, which install reports as a size mismatch.
TEST_F(Update, ReadOnlyFileMidDownload) {
  fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
  const std::string seen = as_nobody([&] {
    std::string log = reply_text(kolmi_update_begin(slot, "a.deb", 4)) + "\n";
    log += reply_text(chunk("AB")) + "\n";
    fs::permissions(folder / "a.deb", fs::perms::owner_read);
    log += reply_text(chunk("CD")) + "\n";
    log += reply_text(kolmi_update_install(slot, recording_exit()));
    return log;
  });
  EXPECT_EQ(seen, "ok \"" + (folder / "a.deb").string() + "\"\nok 2\nerror " + os_error_text(EACCES) +
                      "\nerror size mismatch");
}

TEST_F(Update, SecondBeginForgetsTheFirstDownload) {
  ASSERT_TRUE(kolmi_update_begin(slot, "first.deb", 0).has_value());
  ASSERT_TRUE(chunk("1234").has_value());
  ASSERT_TRUE(kolmi_update_begin(slot, "second.deb", 0).has_value());
  // The count restarts at 1 with the new name, while the first file stays on disk with its four
  // bytes.
  EXPECT_EQ(*chunk("5"), 1);
  EXPECT_EQ(contents(folder / "first.deb"), "1234");
  EXPECT_EQ(contents(folder / "second.deb"), "5");
}

// Two slots in one process hold their files as two instances would: each through its own
// open file.
TEST_F(Update, AnotherInstanceNeitherEmptiesNorWritesNorStartsTheDownload) {
  StandIns stand_ins;
  stand_ins.add("xdg-open");
  UpdateSlot other;
  ASSERT_TRUE(kolmi_update_begin(slot, "a.deb", 3).has_value());
  ASSERT_EQ(*chunk("AB"), 2);
  // The refusal has to come before the file is emptied; the contents check below would otherwise
  // find "" instead of "AB".
  EXPECT_EQ(kolmi_update_begin(other, "a.deb", 0).error(), kUpdateHeldElsewhere);
  EXPECT_EQ(kolmi_update_chunk(other, base64("Z"), {}).error(), "no download in progress");
  EXPECT_EQ(contents(folder / "a.deb"), "AB");

  // The other instance's download of another name is its own and stays so.
  ASSERT_TRUE(kolmi_update_begin(other, "b.deb", 0).has_value());
  ASSERT_TRUE(kolmi_update_chunk(other, base64("Z"), {}).has_value());
  EXPECT_EQ(kolmi_update_begin(slot, "b.deb", 0).error(), kUpdateHeldElsewhere);
  EXPECT_EQ(contents(folder / "b.deb"), "Z");

  // This instance's own second begin of its name empties it and keeps it.
  ASSERT_TRUE(kolmi_update_begin(slot, "a.deb", 3).has_value());
  EXPECT_EQ(contents(folder / "a.deb"), "");
  ASSERT_EQ(*chunk("ABC"), 3);
  EXPECT_EQ(kolmi_update_begin(other, "a.deb", 0).error(), kUpdateHeldElsewhere);
  ASSERT_TRUE(kolmi_update_install(slot, recording_exit()).has_value());
  ASSERT_TRUE(wait_until([&] { return stand_ins.runs_of("xdg-open").size() == 1; }));
  EXPECT_EQ(contents(folder / "a.deb"), "ABC");

  // A download given up for another name is free for the next instance.
  ASSERT_TRUE(kolmi_update_begin(slot, "c.deb", 0).has_value());
  ASSERT_TRUE(kolmi_update_begin(other, "a.deb", 0).has_value());
  EXPECT_EQ(contents(folder / "a.deb"), "");
  // Started programs must be reaped, or they would remain as zombie children of the running shell.
  EXPECT_TRUE(wait_until([] { return kolmi::test::zombie_children() == 0; }));
}

TEST_F(Update, AnInstanceThatDiesLetsGoOfItsDownload) {
  ForkedChild holder(
      [] {
        // Outlives the answer: the held child keeps its download open.
        static UpdateSlot own;
        return kolmi_update_begin(own, "a.deb", 0).has_value() ? std::string("begun") : std::string("refused");
      },
      ForkedChild::Then::hold);
  // The attempt is made while the child still holds the file, but judged only after the kill, so a
  // failing check cannot leave the holder running. The final begin shows that the hold ends with
  // the process and needs no command from it.
  const std::string while_held = reply_text(kolmi_update_begin(slot, "a.deb", 0));
  holder.kill();
  ASSERT_EQ(holder.answer(), "begun");
  EXPECT_EQ(while_held, std::string("error ") + kUpdateHeldElsewhere);
  EXPECT_TRUE(kolmi_update_begin(slot, "a.deb", 0).has_value());
}

// The replacement has the same name and the same size of two bytes, so neither can tell the files
// apart. The commands must recognise the file itself: a chunk treats the original as missing
// (ENOENT), and install calls the download incomplete.
TEST_F(Update, AFileInPlaceOfTheDownloadIsNeitherWrittenNorStarted) {
  UpdateSlot other;
  ASSERT_TRUE(kolmi_update_begin(slot, "a.deb", 0).has_value());
  ASSERT_EQ(*chunk("AB"), 2);
  // Removed, and begun anew by another instance with bytes of the same size.
  fs::remove(folder / "a.deb");
  ASSERT_TRUE(kolmi_update_begin(other, "a.deb", 0).has_value());
  ASSERT_TRUE(kolmi_update_chunk(other, base64("ZZ"), {}).has_value());
  EXPECT_EQ(chunk("C").error(), os_error_text(ENOENT));
  EXPECT_EQ(contents(folder / "a.deb"), "ZZ");
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(), "incomplete download");

  // Something that is no regular file under the name is refused at once, not waited on.
  ASSERT_EQ(mkfifo((folder / "pipe.deb").c_str(), 0600), 0);
  EXPECT_EQ(kolmi_update_begin(slot, "pipe.deb", 0).error(), os_error_text(EEXIST));
}

// The announced total is 0, so no size comparison applies and the file on disk decides. Refused
// are a download with no bytes, a file of 7 bytes where 2 were received, and a file that has
// vanished.
TEST_F(Update, InstallRefusesWhatIsNotComplete) {
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(), "no download in progress");
  ASSERT_TRUE(kolmi_update_begin(slot, "a.deb", 0).has_value());
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(), "incomplete download");
  ASSERT_TRUE(chunk("AB").has_value());
  std::ofstream(folder / "a.deb", std::ios::app) << "extra";
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(), "incomplete download");
  fs::remove(folder / "a.deb");
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(), "incomplete download");
}

TEST_F(Update, PackageGoesToTheOpenerThenTheShellExits) {
  StandIns stand_ins;
  stand_ins.add("xdg-open");
  const fs::path file = downloaded("Kolmi.deb", "package bytes");

  // The time is taken before the call, so the measured gap covers the whole delay. The exit must
  // not have been requested when install returns, and must come at least 900 ms after the call,
  // which leaves time for the reply to be delivered.
  const auto called = Clock::now();
  auto reply = kolmi_update_install(slot, recording_exit());
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->get<std::string>(), file.string());
  EXPECT_EQ(exit->requested_at, 0);

  ASSERT_TRUE(wait_until([&] { return exit->requested_at != 0; }));
  EXPECT_EQ(exit->code, 0);
  EXPECT_GE(Clock::time_point(Clock::duration(exit->requested_at.load())) - called,
            std::chrono::milliseconds(900));
  const auto runs = stand_ins.runs_of("xdg-open");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, std::vector<std::string>{file.string()});

  // The slot is kept: a second install starts it again.
  ASSERT_TRUE(kolmi_update_install(slot, recording_exit()).has_value());
  ASSERT_TRUE(wait_until([&] { return stand_ins.runs_of("xdg-open").size() == 2; }));
  EXPECT_TRUE(wait_until([] { return kolmi::test::zombie_children() == 0; }));
}

TEST_F(Update, AppImageIsMadeExecutableAndStarted) {
  StandIns stand_ins;
  // The downloaded bytes are themselves a recording script, so running the file leaves a trace
  // under "appimage". It starts as 0644, and install adds the execute bits.
  const fs::path file = downloaded("Kolmi.AppImage", StandIns::recorder("appimage", 0));
  EXPECT_EQ(mode_of(file), 0644u);
  ASSERT_TRUE(kolmi_update_install(slot, recording_exit()).has_value());
  EXPECT_EQ(mode_of(file), 0755u);
  ASSERT_TRUE(wait_until([&] { return !stand_ins.runs_of("appimage").empty(); }));
  EXPECT_TRUE(stand_ins.runs_of("appimage")[0].arguments.empty());
}

TEST_F(Update, WindowsInstallerIsNotMadeExecutable) {
  StandIns stand_ins;
  const fs::path file = downloaded("Setup.exe", StandIns::recorder("exe", 0));
  // Without an execute bit even root cannot run a file, so the start fails with EACCES and the
  // error reaches the caller.
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(),
            "Failed to start installer: " + os_error_text(EACCES));

  // Made executable by someone else, it gets the silent-update switches.
  fs::permissions(file, fs::perms::owner_all);
  ASSERT_TRUE(kolmi_update_install(slot, recording_exit()).has_value());
  ASSERT_TRUE(wait_until([&] { return !stand_ins.runs_of("exe").empty(); }));
  EXPECT_EQ(stand_ins.runs_of("exe")[0].arguments, (std::vector<std::string>{"/S", "/UPDATE", "/R"}));
}

TEST_F(Update, NoOpenerOnPath) {
  StandIns stand_ins;
  downloaded("a.deb", "x");
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(),
            "Failed to start installer: " + os_error_text(ENOENT));
}

TEST_F(Update, ExitWithoutTheEventLoopStillEndsWithZero) {
  StandIns stand_ins;
  stand_ins.add("xdg-open");
  downloaded("a.deb", "x");
  // The statement runs in a child process. The scheduler's false means that the event loop did not
  // take the exit, so the command must run the clean-up and end the process itself. The long sleep
  // keeps the child alive until then, and the clean-up writes to stderr because that is the stream
  // EXPECT_EXIT matches.
  EXPECT_EXIT(
      {
        kolmi_update_install(slot, {[](int) { return false; }, [] { std::fputs("cleaned up\n", stderr); }});
        std::this_thread::sleep_for(std::chrono::seconds(30));
      },
      ::testing::ExitedWithCode(0), "cleaned up");
}

TEST_F(Update, PoisonedSlotRefusesEveryCommand) {
  ASSERT_TRUE(kolmi_update_begin(slot, "a.deb", 0).has_value());
  // An exception that leaves with_data marks the slot as poisoned for good, so the half-made
  // change to received is never used.
  EXPECT_THROW(slot.with_data([](UpdateSlotData& data) -> int {
    data.received = 99;
    throw std::runtime_error("fault while holding the lock");
  }),
               std::runtime_error);
  EXPECT_EQ(kolmi_update_begin(slot, "b.deb", 0).error(), "state poisoned");
  // The file exists although begin failed: it is created before the slot is consulted.
  EXPECT_TRUE(fs::exists(folder / "b.deb"));
  EXPECT_EQ(chunk("A").error(), "state poisoned");
  EXPECT_EQ(kolmi_update_install(slot, recording_exit()).error(), "state poisoned");
  EXPECT_TRUE(events.empty());
}

TEST_F(Update, PathsThatAreNotUtf8AreAnsweredWithReplacementCharacters) {
  // A lone 0xFF byte is legal in a Linux path but not in UTF-8. The reply carries U+FFFD in its
  // place (bytes EF BF BD), while the file is created under the raw name, so the answered text is
  // not a usable path here.
  const fs::path odd = scratch.path() / "t\xff";
  env.set("TMPDIR", odd.string());
  auto reply = kolmi_update_begin(slot, "a.deb", 0);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(reply->dump(), "\"" + (scratch.path() / "t\xEF\xBF\xBD/kolmi-update/a.deb").string() + "\"");
  EXPECT_TRUE(fs::exists(odd / "kolmi-update" / "a.deb"));
}

}  // namespace
