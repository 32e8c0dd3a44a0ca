// Test support: a temporary folder of the test's own, and whole-file reads and
// writes. Every test that touches the file system works in one of these, so
// runs by different users or in parallel never meet in a shared folder.
#pragma once

#include <string>
#include <vector>

namespace wbtest {

// A fresh folder under base (by default $TMPDIR, or /tmp), removed with
// everything in it when the object goes. Folders a test made read-only are
// opened again first.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "wb-test", const std::string& base = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() / name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file as bytes; empty when it cannot be read (ok, when given,
// says which).
std::string readFile(const std::string& name, bool* ok = nullptr);
// The lines of a text file, each without its line end (LF or CR LF).
std::vector<std::string> readLines(const std::string& name);
// Replaces the file with the bytes; false when that fails.
bool writeFile(const std::string& name, const std::string& bytes);

}  // namespace wbtest
