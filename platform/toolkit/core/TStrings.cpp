#include "platform/toolkit/core/TStrings.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/rtl/rtl.h"

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

std::string fullPath(const std::string& name) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(name, ec);
    return ec ? name : p.string();
}

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

[[noreturn]] void openError(const std::string& name, int err) {
    throw EFOpenError("Cannot open file \"" + fullPath(name) + "\". " + reason(err));
}

[[noreturn]] void createError(const std::string& name, int err) {
    throw EFCreateError("Cannot create file \"" + fullPath(name) + "\". " + reason(err));
}

// Closes the descriptor on every path out of a function.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // Returns 0 or the errno of close.
    int closeNow() {
        int r = ::close(fd);
        fd = -1;
        return r == 0 ? 0 : errno;
    }
};

// Returns 0 or errno.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Follows symbolic links to the file that a save really replaces, so that a
// link stays a link and its target gets the new text. A dangling link
// resolves to the path it names (the save creates that file).
std::string resolveLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return path;
        target.resize(static_cast<std::size_t>(n));
        std::filesystem::path t(target);
        path = t.is_absolute() ? target : (std::filesystem::path(path).parent_path() / t).string();
    }
    return path;  // a loop: the open below reports it
}

// Writes straight into a device or pipe: there is no old content to keep, and
// a rename would replace the device node itself.
void saveToSpecial(const std::string& name, const std::string& target, const std::string& text) {
    Fd f(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (f.fd < 0) createError(name, errno);
    int flags = ::fcntl(f.fd, F_GETFL);
    if (flags >= 0) ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
    if (int err = writeAll(f.fd, text.data(), text.size())) createError(name, err);
    if (int err = f.closeNow()) createError(name, err);
}

}  // namespace

void TStrings::changed() {
    indexed_ = false;
    if (OnChange) OnChange();
}

void TStrings::index() const {
    if (indexed_) return;
    starts_.clear();
    const char* t = text_.data();
    const std::size_t n = text_.size();
    std::size_t i = 0;
    if (n > 0) starts_.push_back(0);
    while (i < n) {
        const char c = t[i];
        if (!isBreak(c)) {
            ++i;
            continue;
        }
        i += (c == '\r' && i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
        if (i < n) starts_.push_back(i);
    }
    starts_.push_back(n);  // sentinel: the end of the last line's span
    starts_.shrink_to_fit();
    indexed_ = true;
}

void TStrings::bounds(int i, std::size_t& begin, std::size_t& end, std::size_t& next) const {
    begin = starts_[static_cast<std::size_t>(i)];
    next = starts_[static_cast<std::size_t>(i) + 1];
    end = next;
    if (end > begin && text_[end - 1] == '\n') --end;
    if (end > begin && text_[end - 1] == '\r' && (end == next || end + 1 == next)) --end;
}

int TStrings::Count() const {
    index();
    const std::size_t lines = starts_.size() - 1;
    return lines > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(lines);
}

std::string_view TStrings::LineView(int i) const {
    if (i < 0 || i >= Count()) return std::string_view();
    std::size_t begin, end, next;
    bounds(i, begin, end, next);
    return std::string_view(text_).substr(begin, end - begin);
}

std::string TStrings::Strings(int i) const { return std::string(LineView(i)); }

void TStrings::Add(const std::string& s) {
    if (text_.empty() || isBreak(text_.back())) {
        text_ += s;
        text_ += "\r\n";
    } else {
        text_ += "\r\n";
        text_ += s;
    }
    changed();
}

void TStrings::AppendText(const std::string& s) {
    text_ += s;
    changed();
}

void TStrings::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    std::size_t begin, end, next;
    bounds(i, begin, end, next);
    text_.erase(begin, next - begin);
    changed();
}

void TStrings::Clear() {
    text_.clear();
    text_.shrink_to_fit();
    changed();
}

void TStrings::SetText(const std::string& text) {
    text_ = text;
    changed();
}

void TStrings::LoadFromFile(const std::string& fileName) {
    Fd f(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (f.fd < 0) openError(fileName, errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) openError(fileName, errno);
    if (S_ISDIR(st.st_mode)) openError(fileName, EISDIR);

    std::string raw;
    if (S_ISREG(st.st_mode) && st.st_size > 0) raw.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            openError(fileName, errno);
        }
        if (n == 0) break;
        raw.append(chunk, static_cast<std::size_t>(n));
    }

    // Every line break becomes CR LF; count first so the copy is made once at
    // its final size, and not at all for a file that already uses CR LF.
    std::size_t lone = 0;
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (raw[i] == '\r') {
            if (i + 1 < n && raw[i + 1] == '\n')
                ++i;
            else
                ++lone;
        } else if (raw[i] == '\n') {
            ++lone;
        }
    }
    if (lone == 0) {
        raw.shrink_to_fit();
        text_.swap(raw);
    } else {
        std::string out;
        out.reserve(n + lone);
        for (std::size_t i = 0; i < n; ++i) {
            const char c = raw[i];
            if (c == '\r') {
                if (i + 1 < n && raw[i + 1] == '\n') ++i;
                out += "\r\n";
            } else if (c == '\n') {
                out += "\r\n";
            } else {
                out += c;
            }
        }
        std::string().swap(raw);
        text_.swap(out);
    }
    changed();
}

void TStrings::SaveToFile(const std::string& fileName) const {
    const std::string target = resolveLinks(fileName);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) createError(fileName, EISDIR);
    // A file the user may not write stays protected, as a truncating create
    // would leave it, even though the directory would allow the rename.
    if (exists && ::access(target.c_str(), W_OK) != 0) createError(fileName, errno);
    if (exists && !S_ISREG(old.st_mode)) {
        saveToSpecial(fileName, target, text_);
        return;
    }

    // The new text goes into a fresh file beside the target and replaces it
    // only once it is completely on disk, so a failed save keeps the old file.
    std::filesystem::path tp(target);
    std::string dir = tp.parent_path().string();
    if (dir.empty()) dir = ".";
    const std::string base = tp.filename().string();

    std::random_device rd;
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dir + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(rd()) + ".tmp";
        // 0666 under the umask, the mode an ordinary create gives.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) createError(fileName, errno);
    Fd f(fd);

    auto fail = [&](int err) {
        if (f.fd >= 0) f.closeNow();
        ::unlink(tmp.c_str());
        createError(fileName, err);
    };
    if (exists) {
        // Keep the old file's permissions (and owner, where we may).
        if (::fchmod(f.fd, old.st_mode & 07777) != 0) fail(errno);
        if (::fchown(f.fd, old.st_uid, old.st_gid) != 0) { /* not ours to give away: keep ours */ }
    }
    if (int err = writeAll(f.fd, text_.data(), text_.size())) fail(err);
    if (::fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
    if (int err = f.closeNow()) fail(err);
    if (::rename(tmp.c_str(), target.c_str()) != 0) fail(errno);

    // Make the rename itself durable; the new file is already in place.
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
}
