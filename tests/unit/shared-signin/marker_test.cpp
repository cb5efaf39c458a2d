/*
 * Exercises the marker, a small text file with the time of the last sign-out, from its number
 * format up to concurrent use. The pure functions for parsing, formatting and choosing the next
 * value are tested on tables, the file functions in a fresh temporary directory. Reading needs no
 * lock and answers 0 whenever there is no usable marker. Writing needs the device lock and goes
 * through a temporary file and a rename, and the later tests check what that leaves in the
 * directory and what a concurrent reader sees.
 */
#include "shared_signin/marker.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "test_support.h"

namespace kolmi::shared_signin {
namespace {

using testing::TempDir;

TEST(MarkerTest, ParsesTheMarkerText) {
  struct Case {
    std::string text;
    std::int64_t value;
  };
  // Text that is no plain decimal int64 reads as 0, the same value as for no marker; numbers out
  // of range give 0 too and are not clamped. The split literals keep the digits out of the hex
  // escape: "\xFF42" would be read as one escape.
  const Case cases[] = {
      {"1700000000000\n", 1700000000000},
      {" 42 \n", 42},
      {"+7", 7},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"99999999999999999999999", 0},
      {"4 2", 0},
      {"0x10", 0},
      {"1.5", 0},
      {"1_000", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"", 0},
      {"\n", 0},
      {"\xFF" "42", 0},
      {"\xC2\xA0" "42\xE3\x80\x80", 42},  // Unicode white space is trimmed too
      {"\xEF\xBC\x94\xEF\xBC\x92", 0},     // full-width digits are no ASCII digits
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signed_out_at(c.text), c.value) << c.text;
}

TEST(MarkerTest, WriterFormat) {
  EXPECT_EQ(signed_out_at_text(1700000000000), "1700000000000\n");
  EXPECT_EQ(signed_out_at_text(-5), "-5\n");
  EXPECT_EQ(signed_out_at_text(0), "0\n");
  // The smallest value has no positive counterpart in int64, so it would catch a writer or parser
  // that negates the number.
  EXPECT_EQ(parse_signed_out_at(signed_out_at_text(INT64_MIN)), INT64_MIN);
}

TEST(MarkerTest, EverySignOutLeavesAGreaterValue) {
  struct Case {
    std::int64_t previous, now;
    std::optional<std::int64_t> next;
  };
  // The result is the larger of the clock and previous + 1: with 1800000000000 stored and a clock
  // at 1700000000000 it is 1800000000001. At INT64_MAX the addition would overflow, hence no
  // value.
  const Case cases[] = {
      {0, 1700000000000, 1700000000000},              // no marker before
      {1700000000000, 1700000000000, 1700000000001},  // two sign-outs within one millisecond
      {1800000000000, 1700000000000, 1800000000001},  // a marker later than the clock
      {-5, 1700000000000, 1700000000000},
      {INT64_MAX - 1, 0, INT64_MAX},
      {INT64_MAX, 1700000000000, std::nullopt},  // nothing is greater
  };
  for (const auto& c : cases) EXPECT_EQ(next_signed_out_at(c.previous, c.now), c.next) << c.previous;
}

class ReadMarkerTest : public ::testing::Test {
 protected:
  // The directory is only named here, not created, so a test can start without one. The false says
  // that it does not lie in the shared temporary directory, which leaves its mode unchecked.
  SigninDir dir() const { return {temp.path() / "signin", false}; }
  std::filesystem::path marker() const { return dir().path / kMarkerFileName; }
  TempDir temp;
};

TEST_F(ReadMarkerTest, ReadsTheFileAndZeroForAnythingElse) {
  EXPECT_EQ(read_signed_out_at(dir()), 0) << "no directory";
  std::filesystem::create_directories(dir().path);
  EXPECT_EQ(read_signed_out_at(dir()), 0) << "no file";
  testing::write_file(marker(), " 42 \n");
  EXPECT_EQ(read_signed_out_at(dir()), 42);
  testing::write_file(marker(), "");
  EXPECT_EQ(read_signed_out_at(dir()), 0) << "empty, as between a writer's truncation and its write";
  // Read whole and trimmed, this text would parse as 1, so a reader without the size limit would
  // fail here.
  testing::write_file(marker(), std::string(kMarkerMaxBytes, ' ') + "1");
  EXPECT_EQ(read_signed_out_at(dir()), 0) << "longer than any marker";
}

TEST_F(ReadMarkerTest, NeverFollowsALinkOrWaitsOnAPipe) {
  std::filesystem::create_directories(dir().path);
  const auto elsewhere = temp.path() / "elsewhere";
  testing::write_file(elsewhere, "99\n");
  // The link's target holds a valid 99, so a result of 0 shows that the link itself was refused.
  std::filesystem::create_symlink(elsewhere, marker());
  EXPECT_EQ(read_signed_out_at(dir()), 0);
  std::filesystem::remove(marker());
  // A plain open for reading blocks on a pipe until a writer comes. None comes here, so a reader
  // that waits would hang the test.
  ASSERT_EQ(::mkfifo(marker().c_str(), 0600), 0);
  EXPECT_EQ(read_signed_out_at(dir()), 0);
  std::filesystem::remove(marker());
  std::filesystem::create_directory(marker());
  EXPECT_EQ(read_signed_out_at(dir()), 0);
}

TEST_F(ReadMarkerTest, InTheSharedTemporaryDirectoryOnlyAPrivateDirectoryCounts) {
  // The same path as dir(), with the flag set. The file stays the same throughout, so the
  // directory's mode and the flag alone decide between 42 and 0.
  const SigninDir shared{dir().path, true};
  std::filesystem::create_directories(shared.path);
  testing::write_file(shared.path / kMarkerFileName, "42\n");
  ::chmod(shared.path.c_str(), 0700);
  EXPECT_EQ(read_signed_out_at(shared), 42);
  ::chmod(shared.path.c_str(), 0755);
  EXPECT_EQ(read_signed_out_at(shared), 0);
  EXPECT_EQ(read_signed_out_at(dir()), 42) << "a directory named on purpose keeps its mode";
}

class WriteMarkerTest : public ReadMarkerTest {
 protected:
  // Every marker writer holds the device lock; the lock file is left out of the listings.
  Expected<void, std::string> write(std::int64_t value) {
    // The first write takes the lock and later ones reuse it, so it stays held between writes. The
    // zero timeout makes a lock held elsewhere fail at once.
    if (!lock) lock.emplace(acquire_device_lock(dir(), std::chrono::milliseconds(0)));
    if (!*lock) return Unexpected(lock->error().text);
    return write_signed_out_at(**lock, value);
  }
  // Empty until the first write, which lets a test lay out the directory beforehand. As a member
  // of the derived class it is destroyed before the temporary directory in the base.
  std::optional<Expected<DeviceLock, LockError>> lock;
};

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != kLockFileName) names.push_back(entry.path().filename());
  }
  // Directory iteration has no fixed order; sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WriteMarkerTest, WritesTheValueAndLeavesOnlyTheMarker) {
  ASSERT_TRUE(write(1700000000000));
  EXPECT_EQ(testing::read_file(marker()), "1700000000000\n");
  ASSERT_TRUE(write(-5));
  EXPECT_EQ(testing::read_file(marker()), "-5\n");
  EXPECT_EQ(names_in(dir().path), std::vector<std::string>{kMarkerFileName});
  struct stat info {};
  ASSERT_EQ(::stat(marker().c_str(), &info), 0);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the marker must have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(WriteMarkerTest, ReplacesALinkInsteadOfWritingThroughIt) {
  std::filesystem::create_directories(dir().path);
  const auto elsewhere = temp.path() / "elsewhere";
  testing::write_file(elsewhere, "keep\n");
  std::filesystem::create_symlink(elsewhere, marker());
  ASSERT_TRUE(write(42));
  EXPECT_EQ(testing::read_file(elsewhere), "keep\n");
  EXPECT_FALSE(std::filesystem::is_symlink(marker()));
  EXPECT_EQ(read_signed_out_at(dir()), 42);
}

TEST_F(WriteMarkerTest, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
  // A directory under the marker's own name makes the rename fail, after the temporary file has
  // been made.
  std::filesystem::create_directories(marker());
  auto written = write(42);
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_EQ(names_in(dir().path), std::vector<std::string>{kMarkerFileName});

  // The lock moves to `moved`, which keeps it until the end of the test, so the old guard is
  // refused for being empty.
  auto moved = std::move(**lock);
  EXPECT_FALSE(write_signed_out_at(**lock, 42)) << "a guard that holds nothing";
}

// Writers killed between their temporary file and the rename leave it behind; under the
// lock the next writer removes every one of them, whatever process id it names.
TEST_F(WriteMarkerTest, TemporaryFilesOfDeadWritersAreRemoved) {
  std::filesystem::create_directories(dir().path);
  for (const char* name : {".signed-out-at.1.0", ".signed-out-at.4194304.17", ".signed-out-at.77.3"}) {
    testing::write_file(dir().path / name, "12");
  }
  testing::write_file(dir().path / ".signed-out-at.x.1", "");
  testing::write_file(dir().path / ".signed-out-at.1", "");
  testing::write_file(dir().path / "notes", "");
  std::filesystem::create_directory(dir().path / ".signed-out-at.5.5");
  ASSERT_TRUE(write(42));
  EXPECT_EQ(read_signed_out_at(dir()), 42);
  // What stays is whatever does not match the pattern of two numbers after the prefix, and the
  // directory, although its name matches. The order is that of names_in.
  const std::vector<std::string> kept = {".signed-out-at.1", ".signed-out-at.5.5", ".signed-out-at.x.1", "notes",
                                         kMarkerFileName};
  EXPECT_EQ(names_in(dir().path), kept);
}

// A marker rewritten in place shows a reader an empty or shortened number now and then.
TEST_F(WriteMarkerTest, AReaderNeverSeesAPartOfTheNumber) {
  // Written before the reader starts, so that a missing file cannot count as a wrong read.
  ASSERT_TRUE(write(1000000000000));
  std::atomic<bool> writing = true;
  std::atomic<int> wrong_reads = 0;
  std::atomic<std::int64_t> wrong = 0;
  std::thread reader([&] {
    std::int64_t last = 0;
    while (writing) {
      const std::int64_t seen = read_signed_out_at(dir());
      // The values only grow, so a smaller one than the last is wrong. They all have 13 digits, so
      // an empty or cut-off number falls below 1000000000000.
      if (seen < last || seen < 1000000000000) {
        ++wrong_reads;
        wrong = seen;
      }
      last = seen;
    }
  });
  for (std::int64_t value = 1000000000001; value < 1000000000400; ++value) ASSERT_TRUE(write(value));
  writing = false;
  reader.join();
  EXPECT_EQ(wrong_reads, 0) << "a reader saw " << wrong;
}

}  // namespace
}  // namespace kolmi::shared_signin
