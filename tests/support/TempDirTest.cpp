/*
 * Moves the process into a fresh temporary folder before each test and back out before deleting
 * it; the current directory is shared by the whole process.
 */
#include "tests/support/TempDirTest.h"

#include <unistd.h>
#include <climits>
#include <filesystem>

void TempDirTest::SetUp() {
    char old[PATH_MAX];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    oldDir_ = old;
    tmp_ = std::make_unique<wbtest::TempDir>();
    dir_ = tmp_->path();
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
    // Empty when getcwd failed in SetUp.
    if (!oldDir_.empty()) {
        EXPECT_EQ(::chdir(oldDir_.c_str()), 0);
    }
    tmp_.reset();
}

std::size_t TempDirTest::entries(const std::string& d) const {
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(d); it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
}
