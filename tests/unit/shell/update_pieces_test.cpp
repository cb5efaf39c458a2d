// The pure rules of the update commands: installer names, base64 pieces, progress.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdint>
#include <limits>
#include <random>

#include "base/glib_handle.h"
#include "shell/update/update_base64.h"
#include "shell/update/update_name.h"
#include "shell/update/update_progress.h"

namespace {

using namespace kolmi::shell;

TEST(InstallerName, Cleaning) {
  // The part after the last slash or backslash is kept, then everything but ASCII letters, digits,
  // ".", "-" and "_" is dropped, and dots at both ends are cut: "...app v2 (final).AppImage.."
  // becomes "appv2final.AppImage".
  const std::vector<std::pair<std::string, std::string>> accepted{
      {"C:\\Users\\me\\Downloads\\Setup.EXE", "Setup.EXE"},
      {"../../etc/passwd.deb", "passwd.deb"},
      {"...app v2 (final).AppImage..", "appv2final.AppImage"},
      {"a/b\\c.deb", "c.deb"},
      {"ünïcödé-1_2.deb", "ncd-1_2.deb"},
      {"-rf .deb", "-rf.deb"},
      {std::string(124, 'x') + ".deb", std::string(124, 'x') + ".deb"},  // 128 bytes
  };
  for (const auto& [filename, name] : accepted) {
    auto cleaned = clean_installer_name(filename);
    ASSERT_TRUE(cleaned.has_value()) << filename;
    EXPECT_EQ(*cleaned, name);
  }
  // These leave nothing after cleaning, except the last, which at 129 bytes is one over the limit.
  for (const std::string& filename : std::vector<std::string>{"", "dir/", "C:\\dir\\", "...", "./..", "ééé", std::string(125, 'x') + ".deb"}) {
    auto cleaned = clean_installer_name(filename);
    ASSERT_FALSE(cleaned.has_value()) << filename;
    EXPECT_EQ(cleaned.error(), "bad installer name");
  }
}

TEST(InstallerName, Kinds) {
  // The text after the last dot decides, in any letter case, so "x.deb.exe" is an exe. A bare
  // "exe" has no dot and therefore no kind.
  const std::vector<std::pair<std::string, std::optional<InstallerKind>>> cases{
      {"Setup.EXE", InstallerKind::exe},     {"x.MsI", InstallerKind::msi},
      {"a.AppImage", InstallerKind::appimage}, {"p.deb", InstallerKind::deb},
      {"x.deb.exe", InstallerKind::exe},     {"installer.tar.gz", std::nullopt},
      {"exe", std::nullopt},                 {"x.debx", std::nullopt},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(installer_kind(name), kind) << name;
}

TEST(Base64Chunk, Rules) {
  using namespace std::string_literals;
  // Tabs, line breaks and spaces are skipped, even inside a group. Padding is optional, and the
  // first "=" ends decoding: in "QQ=-\xff" the invalid rest is not looked at. A single leftover
  // character holds six bits, too few for a byte, so "Q" gives nothing.
  const std::vector<std::pair<std::string, std::string>> decoded{
      {"QUJD", "ABC"},   {"QU\nJD", "ABC"},  {"\t Q U\r\nJ D ", "ABC"}, {"QQ==", "A"},
      {"QQ", "A"},       {"Q", ""},          {"", ""},                 {"QQ==QUJD", "A"},
      {"QQ=-\xff", "A"}, {"=", ""},          {"////", "\xff\xff\xff"}, {"AAAA", "\0\0\0"s},
      {"QUJDRA", "ABCD"},
      // Whole groups, then a blank or "=" that breaks the group pattern.
      {"QUJDR\nEFCQUJD", "ABCDABABC"}, {"QUJD REFC", "ABCDAB"}, {"QUJDQQ==QUJD", "ABCA"},
  };
  for (const auto& [data, bytes] : decoded) {
    auto out = decode_base64_chunk(data);
    ASSERT_TRUE(out.has_value()) << data;
    EXPECT_EQ(*out, bytes) << data;
  }
  // One bad character before any "=" rejects the whole chunk, even after complete groups. Vertical
  // tab and NUL do not count as blanks.
  for (const std::string& data : std::vector<std::string>{"QQ-", "QQ_", "QU\vJD", "QUJ\x01", "QU\xc3\xa9", "QUJD\0"s, "Q.==",
                                                      "QUJDQUJDQUJ-", "QUJDQUJ\x80", "QUJD QUJDQ\x01JD"}) {
    EXPECT_FALSE(decode_base64_chunk(data).has_value()) << data;
  }
}

TEST(Base64Chunk, AgreesWithAnEncoderOnEveryByte) {
  // The fixed seed repeats the same bytes on each run. Lengths 1, 2 and 3 cover two, one and no
  // padding characters.
  std::mt19937 random(7);
  for (std::size_t length : {1u, 2u, 3u, 256u, 4099u}) {
    std::string bytes(length, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    kolmi::GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    EXPECT_EQ(decode_base64_chunk(encoded.get()), bytes) << length;
  }
}

TEST(UpdateProgress, Percent) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t received, total;
    std::int32_t percent;
  };
  // Halves round up: 1 of 8 is 12.5 and gives 13, 1 of 200 is 0.5 and gives 1. The rows with the
  // largest 64-bit value would expose an overflow when multiplying by 100.
  for (const Case& c : std::vector<Case>{{5, 0, -1}, {0, 0, -1}, {2, 3, 67}, {1, 3, 33}, {3, 3, 100},
                                         {4, 3, 100}, {1024, 4096, 25}, {1, 8, 13}, {1, 200, 1},
                                         {0, 5, 0}, {max, 1, 100}, {max, max, 100}}) {
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(UpdateProgress, PayloadKeepsItsKeyOrder) {
  EXPECT_EQ(progress_payload({1024, 4096, 25}), R"({"received":1024,"total":4096,"percent":25})");
  // The largest unsigned value must appear digit for digit, neither negative nor rounded as a
  // floating-point number.
  EXPECT_EQ(progress_payload({18446744073709551615u, 0, -1}),
            R"({"received":18446744073709551615,"total":0,"percent":-1})");
}

}  // namespace
