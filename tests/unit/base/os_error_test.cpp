/*
 * Pins the exact wording and Linux's error numbers, such as 40 for ELOOP; the description alone
 * carries no number.
 */
#include "base/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(OsErrorText, DescriptionThenNumber) {
  EXPECT_EQ(kolmi::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(kolmi::os_error_text(ELOOP), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(kolmi::os_error_text(EPERM), "Operation not permitted (os error 1)");
  EXPECT_EQ(kolmi::os_error_description(EEXIST), "File exists");
}
