/*
 * Checks directory creation against a real temporary folder, from nested creation to the refused
 * inputs.
 */
#include "OstrevinService/core/ensure_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "OstrevinService/test_support/temp_dir.h"

namespace ostrevin {
namespace {

using testing::TempDir;

TEST(EnsureDirectoryTest, CreatesParentsAndRefusesFilesEmptyAndLongPaths) {
  TempDir dir;
  EXPECT_TRUE(EnsureDirectory(dir.Join("x/y/z/").c_str()));
  struct stat st;
  EXPECT_EQ(::stat(dir.Join("x/y/z").c_str(), &st), 0);
  EXPECT_TRUE(EnsureDirectory(dir.Join("x/y/z").c_str()));
  std::ofstream(dir.Join("file")) << "x";
  EXPECT_FALSE(EnsureDirectory(dir.Join("file").c_str()));
  // A regular file cannot be a parent, so the final mkdir fails.
  EXPECT_FALSE(EnsureDirectory(dir.Join("file/sub").c_str()));
  EXPECT_FALSE(EnsureDirectory(""));
  EXPECT_FALSE(EnsureDirectory(nullptr));
  // Nothing is left once trailing slashes go, so even the root is refused.
  EXPECT_FALSE(EnsureDirectory("///"));
  // Refused on length alone, before any mkdir.
  EXPECT_FALSE(EnsureDirectory(("/tmp/" + std::string(260, 'a')).c_str()));
}

}  // namespace
}  // namespace ostrevin
