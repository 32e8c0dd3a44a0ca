/*
 * Creates a uniquely named folder and deletes it with its contents in the destructor, and reads
 * and writes whole files. The file functions stand apart from the class and take any path,
 * relative ones being resolved against the current directory. Files are opened in binary mode, so
 * line ends reach the caller as stored, except where readLines strips them.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace wbtest {

TempDir::TempDir(const std::string& prefix, const std::string& base) {
    std::error_code ec;
    std::filesystem::path in = base;
    if (in.empty()) in = std::filesystem::temp_directory_path(ec);
    if (ec) in = "/tmp";
    std::string templ = (in / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so afterwards templ holds the real path.
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp " + templ + ": " + std::strerror(errno));
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may leave a folder read-only; open it again to remove its entries.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    // The iterator yields what is below path_, so the folder itself needs its own change before
    // entries can be removed from it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& name, bool* ok) {
    std::ifstream f(name, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(f), (std::istreambuf_iterator<char>()));
    // An empty file gives ok = true, one that cannot be opened false; both return an empty string.
    if (ok) *ok = !f.bad() && f.is_open();
    return bytes;
}

std::vector<std::string> readLines(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    // Closing flushes the buffer, so a late write error shows only now.
    return !f.fail();
}

}  // namespace wbtest
