// A fixture that runs each test in a fresh temporary directory and removes it
// afterwards, so file tests never see each other's files.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char old[PATH_MAX];
        ASSERT_NE(::getcwd(old, sizeof old), nullptr);
        oldDir_ = old;
        std::string templ = (std::filesystem::temp_directory_path() / "wb-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        if (!oldDir_.empty()) {
            EXPECT_EQ(::chdir(oldDir_.c_str()), 0);
        }
        std::error_code ec;
        if (!dir_.empty()) {
            // A test may leave a directory read-only; open it again to remove it.
            for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
                if (e.is_directory(ec) && !e.is_symlink(ec))
                    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(dir_, ec);
        }
    }

    static void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(f.good()) << name;
    }
    static std::string readFile(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Names in the directory, to see that no temporary was left behind.
    std::size_t entries(const std::string& d = ".") const {
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(d); it != std::filesystem::directory_iterator(); ++it) ++n;
        return n;
    }

    std::string dir_;
    std::string oldDir_;
};
