// A GoogleTest fixture that runs each test inside a fresh temporary folder
// (the current directory while the test runs) and removes it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/TempDir.h"

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void writeFile(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(wbtest::writeFile(name, bytes)) << name;
    }
    static std::string readFile(const std::string& name) { return wbtest::readFile(name); }
    // Names in the folder, to see that no temporary was left behind.
    std::size_t entries(const std::string& d = ".") const;

    std::string dir_;
    std::string oldDir_;

private:
    std::unique_ptr<wbtest::TempDir> tmp_;
};
