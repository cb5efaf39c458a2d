/*
 * Exercises acquire_device_lock and lock_is_stale against real files in a temporary directory. The
 * first fixture names the directory and the lock file and can plant a file of a chosen age, so
 * staleness is tested by moving modification times instead of waiting. Later tests add contention:
 * threads of this process, then child processes that are pointed at the same directory through an
 * environment variable. Those children report through a log or their output, which the tests read
 * back to look for two holders at once.
 */
#include "shared_signin/device_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

class DeviceLockTest : public ::testing::Test {
 protected:
  // Nothing creates the "signin" directory here, so a test that calls acquire_device_lock first
  // also covers the creation of that directory.
  SigninDir dir() const { return {temp.path() / "signin", false}; }
  std::filesystem::path lock_file() const { return dir().path / kLockFileName; }
  // A lock file left by someone else, last modified `age` ago.
  void leave_lock_file(std::chrono::nanoseconds age) {
    std::filesystem::create_directories(dir().path);
    testing::write_file(lock_file(), "1\n");
    // The age is set last because writing the file would move its modification time back to now.
    testing::set_age(lock_file(), age);
  }
  // Tells whether the file under the lock's name is still the same one, since a replacement can
  // have identical content. A missing file gives 0, and lstat reports a link itself, not its
  // target.
  ino_t inode() const {
    struct stat info {};
    return ::lstat(lock_file().c_str(), &info) == 0 ? info.st_ino : 0;
  }

  TempDir temp;
};

TEST_F(DeviceLockTest, TakesAFreeLockAndReleasesIt) {
  ::umask(022);
  {
    auto lock = acquire_device_lock(dir(), 0ms);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), lock_file());
    EXPECT_EQ(testing::read_file(lock_file()), std::to_string(::getpid()) + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(dir().path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(lock_file().c_str(), &info), 0);
    // This mode depends on the umask of 022 set at the top of the test; a stricter umask would
    // clear more bits.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
  }
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

TEST_F(DeviceLockTest, StaleRuleAtItsBounds) {
  struct Case {
    timespec modified, now;
    bool stale;
  };
  const Case cases[] = {
      {{1000, 0}, {1020, 0}, false},
      {{1000, 0}, {1020, 1}, true},
      {{1000, 500}, {1020, 500}, false},
      {{1000, 999'999'999}, {1021, 0}, true},
      {{1000, 0}, {999, 0}, false},  // in the future
      {{1000, 0}, {1000, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lock_is_stale(c.modified, c.now), c.stale) << c.modified.tv_sec << "." << c.modified.tv_nsec;
  }
}

TEST_F(DeviceLockTest, AnExistingFileIsBrokenOnlyWhenStale) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds age;
    bool taken;
  };
  // The ages sit on both sides of the 20 s bound, with some slack because real time passes between
  // setting the age and the check. With a timeout of 0 a fresh file must be refused without
  // waiting.
  const Case cases[] = {
      {"fresh", 0s, false},
      {"19.9 s old", 19'900ms, false},
      {"21 s old", 21s, true},
      {"a day old", 24h, true},
      {"modified in the future", -60s, false},
  };
  for (const auto& c : cases) {
    leave_lock_file(c.age);
    const ino_t before = inode();
    auto lock = acquire_device_lock(dir(), 0ms);
    EXPECT_EQ(lock.has_value(), c.taken) << c.name;
    if (!c.taken) {
      EXPECT_EQ(lock.error().kind, LockError::Kind::Timeout) << c.name;
      EXPECT_EQ(inode(), before) << c.name << ": the holder's file stays";
      EXPECT_EQ(testing::read_file(lock_file()), "1\n") << c.name;
    }
    // The lock taken in the stale rows is still in scope here, so its release at the end of the
    // iteration finds the file already gone. Removing it also clears the refused rows' file before
    // the next one is planted.
    std::filesystem::remove(lock_file());
  }
}

TEST_F(DeviceLockTest, WaitsForTheTimeOutWhileTheFileIsFresh) {
  leave_lock_file(0s);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(dir(), 150ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Timeout);
  // Only the lower bound is checked, since a busy machine may return later. The file is far too
  // young to turn stale within 150 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST_F(DeviceLockTest, TakesTheLockWhenTheHolderReleasesDuringTheWait) {
  auto first = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(first);
  // The optional lets the thread build the result in place. The main thread reads it only after
  // join, so it needs no lock of its own.
  std::optional<Expected<DeviceLock, LockError>> second;
  std::thread waiter([&] { second.emplace(acquire_device_lock(dir(), 10s)); });
  // Gives the waiter time to find the lock taken. The block that follows moves the lock into a
  // local, whose destruction at the closing brace releases it while the waiter is still within its
  // 10 s.
  std::this_thread::sleep_for(100ms);
  { auto released = std::move(*first); }
  waiter.join();
  ASSERT_TRUE(second && second->has_value());
  EXPECT_TRUE(std::filesystem::exists(lock_file()));
}

TEST_F(DeviceLockTest, AStaleFileThatCannotBeRemovedEndsInATimeOut) {
  // A directory with an entry in it can be removed by neither unlink nor rmdir, so the stale
  // obstacle stays. Its age is set afterwards because adding the entry updates the directory's own
  // modification time.
  std::filesystem::create_directories(lock_file() / "inside");  // a directory in the file's place
  testing::set_age(lock_file(), 60s);
  auto lock = acquire_device_lock(dir(), 100ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Timeout);
}

TEST_F(DeviceLockTest, IoFailuresAreReportedWithTheSystemText) {
  std::filesystem::create_directories(temp.path());
  testing::write_file(temp.path() / "signin", "a file in the way");
  // The path that should be a directory is a regular file, so the error must be Io and not a
  // Timeout.
  auto lock = acquire_device_lock(dir(), 1s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_FALSE(lock.error().text.empty());
}

TEST_F(DeviceLockTest, InTheSharedTemporaryDirectoryOnlyAPrivateDirectoryIsLocked) {
  const auto real = temp.path() / "real";
  std::filesystem::create_directory(real);
  std::filesystem::create_directory_symlink(real, temp.path() / "planted");
  auto lock = acquire_device_lock({temp.path() / "planted", true}, 0ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  // The refusal has to come before a lock file is created through the link.
  EXPECT_FALSE(std::filesystem::exists(real / kLockFileName));
  EXPECT_TRUE(acquire_device_lock({temp.path() / "planted", false}, 0ms)) << "a directory named on purpose may be a link";
}

TEST_F(DeviceLockTest, ASymbolicLinkInTheFilesPlaceIsNeverFollowed) {
  std::filesystem::create_directories(dir().path);
  const auto target = temp.path() / "target";
  // The target does not exist, so an open that followed the link while creating would make it. Its
  // absence afterwards shows that the link was not followed.
  std::filesystem::create_symlink(target, lock_file());
  auto lock = acquire_device_lock(dir(), 0ms);
  EXPECT_FALSE(lock);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(DeviceLockTest, ReleaseLeavesAFileThatIsNotItsOwn) {
  auto lock = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(lock);
  {
    // Its file is gone already: releasing is still quiet.
    std::filesystem::remove(lock_file());
    auto moved = std::move(*lock);
  }
  // The age set below has to last until the next acquire, so this holder must not renew its file
  // meanwhile. It passes 0ms where the test of a live holder passes 20ms.
  auto mine = acquire_device_lock(dir(), 0ms, 0ms);
  ASSERT_TRUE(mine);
  // Another taker breaks it as stale and takes the lock itself.
  testing::set_age(lock_file(), 30s);
  // At 30 s the file is past the bound, so this succeeds at once although the first holder object
  // still exists.
  auto theirs = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(theirs);
  const ino_t their_file = inode();
  { auto released = std::move(*mine); }
  // Had the old holder deleted by name alone, inode() would now give 0.
  EXPECT_EQ(inode(), their_file) << "the broken holder removed the new holder's file";
}

TEST_F(DeviceLockTest, AHolderKeepsItsFileFresh) {
  auto lock = acquire_device_lock(dir(), 0ms, 20ms);
  ASSERT_TRUE(lock);
  // Makes the held file look stale, so that only a renewal by the holder can make it fresh again.
  testing::set_age(lock_file(), 60s);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  timespec now{};
  struct stat info {};
  // Polls until the file is fresh or 10 s are over. Staleness is judged by the wall clock, as file
  // times are, while the deadline uses the steady clock so that clock changes cannot stretch it.
  do {
    std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::stat(lock_file().c_str(), &info), 0);
    ::clock_gettime(CLOCK_REALTIME, &now);
  } while (lock_is_stale(info.st_mtim, now) && std::chrono::steady_clock::now() < deadline);
  EXPECT_FALSE(acquire_device_lock(dir(), 0ms)) << "a live holder's lock was broken";
}

TEST_F(DeviceLockTest, ThreadsOfOneProcessExcludeEachOther) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds;) {
        auto lock = acquire_device_lock(dir(), 10s);
        // A failed attempt is retried without counting the round, so the test ends only after 8 x
        // 25 = 200 successful holds.
        if (!lock) continue;
        // fetch_add returns the value before the addition: 0 for a lone holder, 1 or more if
        // another thread is inside.
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        std::this_thread::sleep_for(100us);
        // Must run before the lock is destroyed at the end of the loop body, or the next holder
        // could count a thread that has already left.
        inside.fetch_sub(1);
        ++round;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
}

class DeviceLockProcessTest : public DeviceLockTest {
 protected:
  // Sends the peers to this test's directory, so they compete for the same lock file.
  std::map<std::string, std::string> peer_env() const { return {{"KOLMI_SIGNIN_DIR", dir().path.string()}}; }
};

TEST_F(DeviceLockProcessTest, ProcessesNeverOverlapInsideTheLock) {
  constexpr int kProcesses = 16;
  constexpr int kCycles = 50;
  const auto log = temp.path() / "log";
  std::vector<std::unique_ptr<testing::Child>> peers;
  for (int i = 0; i < kProcesses; ++i) {
    peers.push_back(std::make_unique<testing::Child>(
        std::vector<std::string>{KOLMI_SIGNIN_PEER, "lock-cycles", std::to_string(kCycles), log.string()}, peer_env()));
    ASSERT_TRUE(peers.back()->started());
  }
  for (auto& peer : peers) {
    // A prefix test: whatever follows "done" on the line is accepted.
    EXPECT_EQ(peer->read_line().rfind("done", 0), 0u);
    EXPECT_EQ(peer->wait(), 0);
  }

  std::istringstream lines(testing::read_file(log));
  // open_pid names the process now inside and is empty between holds. The lines "B 10", "B 11"
  // fail at the second, because 10 has not closed its hold.
  std::string mark, pid, open_pid;
  std::map<std::string, int> cycles;
  int line_count = 0;
  while (lines >> mark >> pid) {
    ++line_count;
    if (mark == "B") {
      ASSERT_TRUE(open_pid.empty()) << "line " << line_count << ": " << pid << " began inside " << open_pid;
      open_pid = pid;
    } else {
      ASSERT_EQ(open_pid, pid) << "line " << line_count;
      open_pid.clear();
      ++cycles[pid];
    }
  }
  // Two lines per cycle, 2 x 16 x 50 = 1600, so lost or torn log lines show up even when the order
  // looks right.
  EXPECT_EQ(line_count, 2 * kProcesses * kCycles);
  EXPECT_EQ(cycles.size(), static_cast<std::size_t>(kProcesses));
  for (auto& [peer, count] : cycles) EXPECT_EQ(count, kCycles) << peer;
}

// Every round a stale lock file waits for many processes, each with many threads, which
// all try to break it at the same instant; no two of them may hold the lock at once.
TEST_F(DeviceLockProcessTest, ManyTakersBreakingOneStaleLockNeverGiveTwoHolders) {
  constexpr int kProcesses = 8;
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  constexpr std::int64_t kPeriodMs = 25;
  std::filesystem::create_directories(dir().path);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The first round starts one second ahead on the wall clock, a time all processes share, to let
  // the peers start up.
  const std::int64_t start = (now.tv_sec + 1) * 1'000'000'000LL + now.tv_nsec;

  std::vector<std::unique_ptr<testing::Child>> peers;
  for (int i = 0; i < kProcesses; ++i) {
    peers.push_back(std::make_unique<testing::Child>(
        std::vector<std::string>{KOLMI_SIGNIN_PEER, "break-stale", std::to_string(start), std::to_string(kRounds),
                                 std::to_string(kPeriodMs), std::to_string(kThreads)},
        peer_env()));
    ASSERT_TRUE(peers.back()->started());
  }
  // Half a period before each round, a file left by a holder that died long ago.
  int planted = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Round 0 is planted 12.5 ms before start, round 1 12.5 ms after it, and so on every 25 ms.
    const std::int64_t at = start + round * kPeriodMs * 1'000'000 - kPeriodMs * 500'000;
    const timespec wake{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
    // clock_nanosleep returns the error directly instead of setting errno. The wake time is
    // absolute, so a repeat after a signal does not lengthen the wait, and a time already past
    // returns at once.
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
    // O_EXCL makes this fail when a lock file exists, so planting never replaces or ages a live
    // holder's file.
    const int fd = ::open(lock_file().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;  // the last round's holder is still inside
    timespec old{};
    ::clock_gettime(CLOCK_REALTIME, &old);
    old.tv_sec -= 60;
    const timespec times[2] = {old, old};
    ::futimens(fd, times);
    ::close(fd);
    ++planted;
  }

  struct Hold {
    int round;
    std::int64_t begin, end;
  };
  std::vector<Hold> holds;
  for (auto& peer : peers) {
    std::istringstream lines(peer->read_all());
    std::string line;
    while (std::getline(lines, line)) {
      Hold hold{};
      if (std::istringstream(line) >> hold.round >> hold.begin >> hold.end) holds.push_back(hold);
    }
    EXPECT_EQ(peer->wait(), 0);
  }
  // In order of begin times, one pass finds overlaps by comparing each hold with the latest end so
  // far.
  std::sort(holds.begin(), holds.end(), [](const Hold& a, const Hold& b) { return a.begin < b.begin; });
  int overlaps = 0;
  std::int64_t held_until = 0;
  std::set<int> rounds_taken;
  for (const auto& hold : holds) {
    if (hold.begin < held_until) ++overlaps;
    // The maximum keeps a long hold in force past shorter ones. With holds 0-10, 2-3 and 5-6 the
    // bound stays 10, so the third counts too; the last end alone would give 3 and miss it.
    held_until = std::max(held_until, hold.end);
    rounds_taken.insert(hold.round);
  }
  std::printf("stale-lock breaking: %d processes x %d threads, %d rounds, %d stale files planted, %zu rounds taken, "
              "%zu holds, %d overlaps\n",
              kProcesses, kThreads, kRounds, planted, rounds_taken.size(), holds.size(), overlaps);
  EXPECT_EQ(overlaps, 0);
  // Guards against an empty success: no overlaps would mean little if few files had been planted
  // or broken. At least 270 of 300 must be planted, leaving room for rounds in which a file was
  // still there.
  EXPECT_GE(planted, kRounds * 9 / 10);
  EXPECT_GE(rounds_taken.size(), static_cast<std::size_t>(planted) * 9 / 10) << "each stale file is broken";
}

TEST_F(DeviceLockProcessTest, AKilledHoldersLockIsBrokenOnceStale) {
  testing::Child holder({KOLMI_SIGNIN_PEER, "hold-lock", "600000"}, peer_env());
  // Waiting for this line ensures that the lock file exists before the holder is killed.
  ASSERT_EQ(holder.read_line(), "locked");
  holder.kill_now();
  holder.wait();
  ASSERT_TRUE(std::filesystem::exists(lock_file()));

  EXPECT_FALSE(acquire_device_lock(dir(), 0ms)) << "a fresh file must be waited for";
  testing::set_age(lock_file(), 21s);
  auto lock = acquire_device_lock(dir(), 0ms);
  ASSERT_TRUE(lock);
  // The process id shows that the dead holder's file was replaced, not just adopted.
  EXPECT_EQ(testing::read_file(lock_file()), std::to_string(::getpid()) + "\n");
}

}  // namespace
}  // namespace kolmi::shared_signin
