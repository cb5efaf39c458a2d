// Path arithmetic the path commands answer with.
#include <gtest/gtest.h>

#include "webshell/path_commands.h"

namespace kolmi::webshell::paths {
namespace {

TEST(Paths, NormalizeJoinResolve) {
  // A ".." cancels the name before it: "a/b/../../.." loses b, then a, and keeps the third ".."
  // because a relative path has nothing left to cancel, whereas "/../a" drops it at the root.
  const std::pair<const char*, const char*> normal[] = {
      {"", "."}, {".", "."}, {"./", "./"}, {"/", "/"}, {"//a//b/", "/a/b/"}, {"a/./b/../c", "a/c"},
      {"../a/..", ".."}, {"/../a", "/a"}, {"a/b/../../..", ".."}, {"/a/b/..", "/a"},
  };
  for (auto [in, out] : normal) EXPECT_EQ(normalize(in), out) << in;
  EXPECT_EQ(join({"a", "", "b/", "../c"}), "a/c");
  EXPECT_EQ(join({}), ".");
  EXPECT_EQ(join({"/x", "/y"}), "/x/y");
  // Unlike in join, an absolute part restarts the path, so "/b" discards both "a" and "/work", and
  // "c/.." then cancels itself out.
  EXPECT_EQ(resolve({"a", "/b", "c/.."}, "/work"), "/b");
  EXPECT_EQ(resolve({"a/"}, "/work"), "/work/a");
  EXPECT_EQ(resolve({}, "/work"), "/work");
}

TEST(Paths, Parts) {
  EXPECT_EQ(dirname("/a/b/"), "/a");
  EXPECT_EQ(dirname("/a"), "/");
  EXPECT_EQ(dirname("a"), ".");
  EXPECT_EQ(dirname("a//b"), "a");
  EXPECT_EQ(basename("/a/b.txt"), "b.txt");
  EXPECT_EQ(basename("/a/b.txt", ".txt"), "b");
  // A suffix equal to the whole name is kept, or the answer would be empty.
  EXPECT_EQ(basename(".txt", ".txt"), ".txt");
  EXPECT_EQ(basename("/"), "");
  EXPECT_EQ(extname("/a/b.tar.gz"), ".gz");
  EXPECT_EQ(extname("/a/.profile"), "");
  EXPECT_EQ(extname("a."), ".");
  EXPECT_EQ(extname(".."), "");
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x/"));
  EXPECT_FALSE(is_absolute(""));
}

}  // namespace
}  // namespace kolmi::webshell::paths
