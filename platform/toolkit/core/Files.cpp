#include "platform/toolkit/core/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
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

// Copies the open file `in` from its start.
Fill copyFrom(int in) {
    return [in](int fd) {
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
}

SaveStepHook g_stepHook = nullptr;

// 0, or the errno a test's hook makes the step fail with.
int step(const char* name) { return g_stepHook ? g_stepHook(name) : 0; }

// Flushes a regular file to disk (a device or pipe has nothing to flush).
int flush(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

// The old content of a file about to be written in place, so that a failed
// write can put it back; false when it cannot be read (or is too large).
bool readOld(int written, std::string& old) {
    // A second open of the same file, for reading: the one being written may be write-only.
    Fd r(::open(("/proc/self/fd/" + std::to_string(written)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int fd = r.fd;
    struct stat st {};
    struct stat w {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || ::fstat(written, &w) != 0 || st.st_ino != w.st_ino ||
        st.st_dev != w.st_dev || static_cast<unsigned long long>(st.st_size) > k_largestLoad)
        return false;
    old.resize(static_cast<std::size_t>(st.st_size));
    std::size_t at = 0;
    while (at < old.size()) {
        const ssize_t n = ::pread(fd, &old[at], old.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    old.resize(at);
    return true;
}

// Writes into an open file that cannot be replaced by a rename (a hard link,
// a folder that takes no new file, a bind mount). The space is reserved
// before a byte changes, so a full disk or a size limit fails with the old
// content whole; a later failure writes the old content back. newSize: the
// size of the new content, or -1 when it is not known.
void writeInPlace(Fd& f, bool regular, const std::string& name, const Fill& fill, off_t newSize) {
    blocking(f.fd);
    if (!regular) {
        int err = fill(f.fd);
        if (!err) err = f.closeNow();
        if (err) targetError(name, err);
        return;
    }
    std::string old;
    const bool kept = readOld(f.fd, old);
    // A file-size limit would kill the write half way (SIGXFSZ): refused first.
    rlimit limit{};
    if (newSize > 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(newSize) > limit.rlim_cur)
        targetError(name, EFBIG);
    if (newSize > 0 && ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
        targetError(name, errno);
    if (int e = step("in place: space reserved")) targetError(name, e);
    if (::lseek(f.fd, 0, SEEK_SET) != 0) targetError(name, errno);
    int err = fill(f.fd);
    if (!err) err = step("in place: written");
    if (!err) {
        // Cut only after the new content is there: the tail of a longer old file.
        const off_t end = ::lseek(f.fd, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(f.fd, end) != 0) err = errno;
    }
    if (!err) err = step("in place: cut");
    if (!err) err = flush(f.fd);
    if (err && kept) {
        if (::lseek(f.fd, 0, SEEK_SET) == 0 && writeAll(f.fd, old.data(), old.size()) == 0 &&
            ::ftruncate(f.fd, static_cast<off_t>(old.size())) == 0)
            flush(f.fd);
    }
    const int closed = f.closeNow();
    if (!err) err = closed;
    if (err) targetError(name, err);
}

// An ordinary open: follows a link under the kernel's rules, creates a
// missing file. O_NONBLOCK so that a pipe without a reader fails at once.
void openAndWrite(const std::string& name, const Fill& fill, mode_t mode, off_t newSize) {
    Fd f(::open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode));
    if (f.fd < 0) targetError(name, errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) targetError(name, errno);
    writeInPlace(f, S_ISREG(st.st_mode), name, fill, newSize);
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
    int err = step("temporary created");
    if (!err) err = fill(t.fd);
    if (!err) err = step("temporary written");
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
    step("renamed");
    t.closeNow();  // after fsync and rename: the new file is complete in place
    // Make the rename itself durable.
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
    return true;
}

// Opens the file for writing without creating or changing it; `flags` adds
// O_NOFOLLOW or not.
int openExisting(const std::string& name, int flags) {
    return ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags);
}

// The file a link leads to, when the kernel let us open it for writing (so
// its rules on links hold) and the name still leads to what was opened.
std::string resolved(const std::string& name, const struct stat& opened) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real) return std::string();
    std::string r(real);
    std::free(real);
    struct stat st {};
    if (::lstat(r.c_str(), &st) != 0 || st.st_dev != opened.st_dev || st.st_ino != opened.st_ino) return std::string();
    return r;
}

bool replaceable(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1; }

void saveFile(const std::string& name, const Fill& fill, mode_t mode, off_t newSize) {
    // Without following a link first: a link's target is opened by the
    // kernel's rules, then replaced like the file itself where that is safe.
    Fd f(openExisting(name, O_NOFOLLOW));
    if (f.fd < 0) {
        const int err = errno;
        if (err == ELOOP) {
            Fd t(openExisting(name, 0));
            if (t.fd < 0) {
                // A dangling link: the kernel creates its target, or says why not.
                if (errno == ENOENT) return openAndWrite(name, fill, mode, newSize);
                targetError(name, errno);
            }
            struct stat st {};
            if (::fstat(t.fd, &st) != 0) targetError(name, errno);
            const std::string target = replaceable(st) ? resolved(name, st) : std::string();
            if (!target.empty() && replaceThroughTemporary(target, &st, fill, mode)) return;
            return writeInPlace(t, S_ISREG(st.st_mode), name, fill, newSize);
        }
        if (err != ENOENT) targetError(name, err);
        if (!replaceThroughTemporary(name, nullptr, fill, mode)) openAndWrite(name, fill, mode, newSize);
        return;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) targetError(name, errno);
    if (replaceable(st) && replaceThroughTemporary(name, &st, fill, mode)) return;
    writeInPlace(f, S_ISREG(st.st_mode), name, fill, newSize);
}

}  // namespace

namespace {

std::string tooLarge() { return "It is larger than " + std::to_string(k_largestLoad >> 20) + " MB"; }

}  // namespace

FileBlocks::FileBlocks(const std::string& fileName) : name_(fileName) {
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    Fd f(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.fd < 0) openError(fileName, reason(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) openError(fileName, reason(errno));
    if (S_ISDIR(st.st_mode)) openError(fileName, reason(EISDIR));
    if (!S_ISREG(st.st_mode)) openError(fileName, "It is not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > k_largestLoad) openError(fileName, tooLarge());
    blocking(f.fd);
    size_ = static_cast<std::size_t>(st.st_size);
    fd_ = f.fd;
    f.fd = -1;
}

FileBlocks::~FileBlocks() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileBlocks::Read(char* to, std::size_t n) {
    for (;;) {
        const ssize_t r = ::read(fd_, to, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            openError(name_, reason(errno));
        }
        // A file may grow while it is read, or report no size at all.
        if (read_ + static_cast<std::size_t>(r) > k_largestLoad) openError(name_, tooLarge());
        read_ += static_cast<std::size_t>(r);
        return static_cast<std::size_t>(r);
    }
}

std::string ReadWholeFile(const std::string& fileName) {
    FileBlocks f(fileName);
    std::string raw;
    raw.reserve(f.Size());
    char chunk[65536];
    while (const std::size_t n = f.Read(chunk, sizeof chunk)) raw.append(chunk, n);
    return raw;
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes) {
    // 0666 under the umask, the mode an ordinary create gives.
    saveFile(
        fileName, [bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }, 0666,
        static_cast<off_t>(bytes.size()));
}

void CopyWholeFile(const std::string& from, const std::string& to) {
    Fd src(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (src.fd < 0) openError(from, reason(errno));
    struct stat st {};
    if (::fstat(src.fd, &st) != 0) openError(from, reason(errno));
    if (!S_ISREG(st.st_mode)) openError(from, "It is not a regular file");
    saveFile(to, copyFrom(src.fd), st.st_mode & 0777, st.st_size);
}

BackupRefusal WriteBackup(const std::string& from, const std::string& backup) {
    struct stat old {};
    if (::lstat(backup.c_str(), &old) == 0) {
        if (S_ISLNK(old.st_mode)) return BackupRefusal::Link;
        if (S_ISDIR(old.st_mode)) return BackupRefusal::Folder;
        if (!S_ISREG(old.st_mode)) return BackupRefusal::NotAFile;
        if (old.st_uid != ::geteuid()) return BackupRefusal::OtherOwner;
        if (old.st_nlink != 1) return BackupRefusal::MoreLinks;
    }
    Fd src(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (src.fd < 0) openError(from, reason(errno));
    struct stat st {};
    if (::fstat(src.fd, &st) != 0) openError(from, reason(errno));
    if (!S_ISREG(st.st_mode)) openError(from, "It is not a regular file");
    const int in = src.fd;
    // rename() replaces the name, whatever was planted there since the check.
    if (!replaceThroughTemporary(backup, nullptr, copyFrom(in), st.st_mode & 0777)) return BackupRefusal::FolderClosed;
    return BackupRefusal::None;
}

void SetSaveStepHook(SaveStepHook hook) { g_stepHook = hook; }
