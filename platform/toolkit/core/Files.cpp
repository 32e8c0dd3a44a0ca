#include "platform/toolkit/core/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/rtl/rtl.h"

namespace {

std::string fullPath(const std::string& name) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(name, ec);
    return ec ? name : p.string();
}

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

[[noreturn]] void openError(const std::string& name, const std::string& why) {
    throw EFOpenError("Cannot open file \"" + fullPath(name) + "\". " + why);
}

[[noreturn]] void targetError(const std::string& name, int err) {
    throw EFCreateError("Cannot create file \"" + fullPath(name) + "\". " + reason(err));
}

[[noreturn]] void tempError(const std::string& tmp, const std::string& name, const std::string& why) {
    throw EFCreateError("Cannot create temporary file \"" + fullPath(tmp) + "\" for \"" + fullPath(name) + "\". " +
                        why);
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
        if (fd < 0) return 0;
        const int r = ::close(fd);
        fd = -1;
        return r == 0 ? 0 : errno;
    }
};

void blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Returns 0 or errno.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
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

// Writes the new content from the descriptor's offset 0; returns 0 or errno.
using Fill = std::function<int(int fd)>;

// Flushes a regular file to disk (a device or pipe has nothing to flush).
int flush(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

// Writes into an open file: what a plain truncating save does.
void writeInPlace(Fd& f, bool regular, const std::string& name, const Fill& fill) {
    blocking(f.fd);
    if (regular && ::ftruncate(f.fd, 0) != 0) targetError(name, errno);
    int err = fill(f.fd);
    if (!err && regular) err = flush(f.fd);
    if (!err) err = f.closeNow();
    if (err) targetError(name, err);
}

// An ordinary open: follows a link under the kernel's rules, creates a
// missing file. O_NONBLOCK so that a pipe without a reader fails at once.
void openAndWrite(const std::string& name, const Fill& fill, mode_t mode) {
    Fd f(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode));
    if (f.fd < 0) targetError(name, errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) targetError(name, errno);
    writeInPlace(f, S_ISREG(st.st_mode), name, fill);
}

std::string temporaryFor(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return dir + "." + base + ".tmp";
}

// Removes what a killed save left at the temporary's name. A temporary that
// another save holds locked is in use; anything there that may not be
// removed blocks the save.
void removeLeftover(const std::string& tmp, const std::string& name) {
    Fd f(::open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (f.fd >= 0 && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) tempError(tmp, name, "Another save of the file is under way");
            tempError(tmp, name, reason(errno));
        }
        struct stat now {};
        // Only the file we locked: another save may have put a new one there.
        if (::lstat(tmp.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) return;
    }
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) tempError(tmp, name, reason(EEXIST));
}

// The temporary, created and locked; -1 when the folder takes no new file
// (the save then goes in place, or an ordinary create tells why it fails).
int createTemporary(const std::string& tmp, const std::string& name, mode_t mode) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held until the rename: a lock a later save finds tells it the file is in use.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        const int err = errno;
        switch (err) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG: return -1;
        case EEXIST: removeLeftover(tmp, name); break;
        default: tempError(tmp, name, reason(err));
        }
    }
    tempError(tmp, name, reason(EEXIST));
}

// Writes a complete new file beside the target and renames it over the
// target. old: the target's status, or null for a new file. Returns false,
// having left nothing behind, when the rename cannot keep what the old file
// had (group, or the rename itself is refused, as over a bind mount).
bool replaceThroughTemporary(const std::string& name, const struct stat* old, const Fill& fill, mode_t mode) {
    const std::string tmp = temporaryFor(name);
    const int fd = createTemporary(tmp, name, old ? (old->st_mode & 0777) : mode);
    if (fd < 0) return false;
    Fd t(fd);
    auto drop = [&] {
        t.closeNow();
        ::unlink(tmp.c_str());
    };
    if (old) {
        struct stat ts {};
        const bool groupKept = ::fstat(t.fd, &ts) == 0 &&
                               (ts.st_gid == old->st_gid || ::fchown(t.fd, static_cast<uid_t>(-1), old->st_gid) == 0);
        // After the group: a change of group may clear the set-group-ID bit.
        if (!groupKept || ::fchmod(t.fd, old->st_mode & 07777) != 0) {
            drop();
            return false;
        }
    }
    int err = fill(t.fd);
    if (!err) err = flush(t.fd);
    if (err) {
        drop();
        tempError(tmp, name, reason(err));
    }
    if (::rename(tmp.c_str(), name.c_str()) != 0) {
        err = errno;
        drop();
        if (old && (err == EBUSY || err == EPERM || err == EACCES || err == EXDEV)) return false;
        throw EFCreateError("Cannot replace file \"" + fullPath(name) + "\" with \"" + fullPath(tmp) + "\". " +
                            reason(err));
    }
    t.closeNow();  // after fsync and rename: the new file is complete in place
    // Make the rename itself durable.
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
    return true;
}

void saveFile(const std::string& name, const Fill& fill, mode_t mode) {
    // Without following a link: a link is written through by an ordinary open.
    Fd f(::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (f.fd < 0) {
        const int err = errno;
        if (err == ELOOP) return openAndWrite(name, fill, mode);
        if (err != ENOENT) targetError(name, err);
        if (!replaceThroughTemporary(name, nullptr, fill, mode)) openAndWrite(name, fill, mode);
        return;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) targetError(name, errno);
    const bool regular = S_ISREG(st.st_mode);
    if (regular && st.st_uid == ::geteuid() && st.st_nlink == 1 && replaceThroughTemporary(name, &st, fill, mode))
        return;
    writeInPlace(f, regular, name, fill);
}

}  // namespace

std::string ReadWholeFile(const std::string& fileName) {
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    Fd f(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.fd < 0) openError(fileName, reason(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) openError(fileName, reason(errno));
    if (S_ISDIR(st.st_mode)) openError(fileName, reason(EISDIR));
    if (!S_ISREG(st.st_mode)) openError(fileName, "It is not a regular file");
    const std::string tooLarge = "It is larger than " + std::to_string(kLargestLoad >> 20) + " MB";
    if (static_cast<unsigned long long>(st.st_size) > kLargestLoad) openError(fileName, tooLarge);
    blocking(f.fd);

    std::string raw;
    raw.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            openError(fileName, reason(errno));
        }
        if (n == 0) break;
        // A file may grow while it is read, or report no size at all.
        if (raw.size() + static_cast<std::size_t>(n) > kLargestLoad) openError(fileName, tooLarge);
        raw.append(chunk, static_cast<std::size_t>(n));
    }
    return raw;
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes) {
    // 0666 under the umask, the mode an ordinary create gives.
    saveFile(
        fileName, [bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }, 0666);
}

void CopyWholeFile(const std::string& from, const std::string& to) {
    Fd src(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (src.fd < 0) openError(from, reason(errno));
    struct stat st {};
    if (::fstat(src.fd, &st) != 0) openError(from, reason(errno));
    if (!S_ISREG(st.st_mode)) openError(from, "It is not a regular file");
    const int in = src.fd;
    const Fill copy = [in](int fd) {
        char chunk[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(in, chunk, sizeof chunk, at);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return 0;
            if (int err = writeAll(fd, chunk, static_cast<std::size_t>(n))) return err;
            at += n;
        }
    };
    saveFile(to, copy, st.st_mode & 0777);
}
