#include "platform/toolkit/core/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/rtl/rtl.h"

namespace {

std::string fullPath(const std::string& name) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(name, ec);
    return ec ? name : p.string();
}

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// The platform's text of a failure's cause.
std::string why(const FileFailure& f) {
    switch (f.cause) {
    case FileCause::System: return reason(f.error);
    case FileCause::NotARegularFile: return "It is not a regular file";
    case FileCause::TooLarge: return "It is larger than " + std::to_string(f.limit >> 20) + " MB";
    case FileCause::Unknown: break;
    }
    return std::string();
}

[[noreturn]] void openError(const std::string& name, FileCause cause, int err = 0) {
    FileFailure f{FileAction::Read, cause, err, fullPath(name), {}, cause == FileCause::TooLarge ? k_largestLoad : 0};
    throw EFOpenError("Cannot open file \"" + f.file + "\". " + why(f), f);
}

[[noreturn]] void targetError(const std::string& name, int err) {
    FileFailure f{FileAction::Write, FileCause::System, err, fullPath(name), {}, 0};
    throw EFCreateError("Cannot create file \"" + f.file + "\". " + why(f), f);
}

[[noreturn]] void tempError(const std::string& tmp, const std::string& name, int err) {
    FileFailure f{FileAction::WriteTemporary, FileCause::System, err, fullPath(tmp), fullPath(name), 0};
    throw EFCreateError("Cannot create temporary file \"" + f.file + "\" for \"" + f.other + "\". " + why(f), f);
}

[[noreturn]] void replaceError(const std::string& name, const std::string& tmp, int err) {
    FileFailure f{FileAction::Replace, FileCause::System, err, fullPath(name), fullPath(tmp), 0};
    throw EFCreateError("Cannot replace file \"" + f.file + "\" with \"" + f.other + "\". " + why(f), f);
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

// The folder part of a name ("" or ending in '/') and the rest.
std::pair<std::string, std::string> splitName(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {std::string(), name};
    return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

// What every temporary of a target starts with: a dot, at most 32 bytes of
// the target's name (cut between characters) and a dot, so that the whole
// name, with its 6 random characters and ".tmp", fits any folder.
std::string temporaryPrefix(const std::string& base) {
    std::size_t n = std::min<std::size_t>(base.size(), 32);
    while (n > 0 && n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
    return "." + base.substr(0, n) + ".";
}

constexpr std::size_t k_randomChars = 6;
const char k_tmpEnd[] = ".tmp";

bool isTemporaryOf(const std::string& entry, const std::string& prefix) {
    const std::size_t endSize = sizeof k_tmpEnd - 1;
    if (entry.size() != prefix.size() + k_randomChars + endSize || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - endSize, endSize, k_tmpEnd) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + k_randomChars; ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

std::string randomChars() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[k_randomChars];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the clock and the process still make a fresh name (O_EXCL catches a clash).
        static unsigned counter = 0;
        unsigned long long x =
            static_cast<unsigned long long>(::getpid()) * 2654435761u ^
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (++counter * 40503u);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(x);
            x = x * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string r;
    for (unsigned char b : bytes) r += alphabet[b % (sizeof alphabet - 1)];
    return r;
}

// Removes the temporaries killed saves of the target left in its folder:
// our own plain files by the temporary's pattern that no save holds locked
// (a live save locks its temporary from the moment it makes it).
void removeLeftovers(const std::string& dir, const std::string& prefix) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(d))
        if (isTemporaryOf(e->d_name, prefix)) found.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& entry : found) {
        const std::string path = dir + entry;
        Fd f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            ::flock(f.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat now {};
        // Only the file we locked: the name may have been taken again meanwhile.
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlink(path.c_str());
    }
}

// A new temporary beside the target, created exclusively under a fresh
// name and locked; -1 when the folder takes no new file (the save then goes
// in place, or an ordinary create tells why it fails). tmp: its name.
int createTemporary(const std::string& name, std::string& tmp, mode_t mode) {
    const auto [dir, base] = splitName(name);
    const std::string prefix = temporaryPrefix(base);
    removeLeftovers(dir, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = dir + prefix + randomChars() + k_tmpEnd;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held until the rename: a locked temporary is one a save is still writing.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        const int err = errno;
        switch (err) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOENT:
        case ENOTDIR: return -1;
        case EEXIST: break;  // a clash or something planted: another name
        default: tempError(tmp, name, err);
        }
    }
    tempError(tmp, name, EEXIST);
}

// Writes a complete new file beside the target and renames it over the
// target. old: the target's status, or null for a new file. Returns false,
// having left nothing behind, when the rename cannot keep what the old file
// had (group, or the rename itself is refused, as over a bind mount).
bool replaceThroughTemporary(const std::string& name, const struct stat* old, const Fill& fill, mode_t mode) {
    std::string tmp;
    const int fd = createTemporary(name, tmp, old ? (old->st_mode & 0777) : mode);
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
        tempError(tmp, name, err);
    }
    if (::rename(tmp.c_str(), name.c_str()) != 0) {
        err = errno;
        drop();
        if (old && (err == EBUSY || err == EPERM || err == EACCES || err == EXDEV)) return false;
        replaceError(name, tmp, err);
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
    // What the kernel refuses with fs.protected_symlinks, refused whatever its setting.
    if (!WalkLinks(name).forbidden.empty()) targetError(name, EACCES);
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

LinkWalk WalkLinks(const std::string& name) {
    LinkWalk w;
    w.end = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link {};
        if (::lstat(w.end.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return w;
        const auto [dir, base] = splitName(w.end);
        struct stat folder {};
        if (::stat(dir.empty() ? "." : dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
            (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
            w.forbidden = w.end;
            w.folder = dir.empty() ? "." : dir;
            return w;
        }
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(w.end.c_str(), &target[0], target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return w;  // changed meanwhile: the open decides
        target.resize(static_cast<std::size_t>(n));
        w.end = target[0] == '/' ? target : dir + target;
    }
    w.loop = true;
    return w;
}

FileBlocks::FileBlocks(const std::string& fileName) : name_(fileName) {
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    Fd f(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.fd < 0) openError(fileName, FileCause::System, errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) openError(fileName, FileCause::System, errno);
    if (S_ISDIR(st.st_mode)) openError(fileName, FileCause::System, EISDIR);
    if (!S_ISREG(st.st_mode)) openError(fileName, FileCause::NotARegularFile);
    if (static_cast<unsigned long long>(st.st_size) > k_largestLoad) openError(fileName, FileCause::TooLarge);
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
            openError(name_, FileCause::System, errno);
        }
        // A file may grow while it is read, or report no size at all.
        if (read_ + static_cast<std::size_t>(r) > k_largestLoad) openError(name_, FileCause::TooLarge);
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
    if (src.fd < 0) openError(from, FileCause::System, errno);
    struct stat st {};
    if (::fstat(src.fd, &st) != 0) openError(from, FileCause::System, errno);
    if (!S_ISREG(st.st_mode)) openError(from, FileCause::NotARegularFile);
    saveFile(to, copyFrom(src.fd), st.st_mode & 0777, st.st_size);
}

BackupRefusal WriteBackup(const std::string& from, const std::string& backup) {
    struct stat old {};
    if (::lstat(backup.c_str(), &old) != 0 && errno == ENAMETOOLONG) return BackupRefusal::NameTooLong;
    if (::lstat(backup.c_str(), &old) == 0) {
        if (S_ISLNK(old.st_mode)) return BackupRefusal::Link;
        if (S_ISDIR(old.st_mode)) return BackupRefusal::Folder;
        if (!S_ISREG(old.st_mode)) return BackupRefusal::NotAFile;
        if (old.st_uid != ::geteuid()) return BackupRefusal::OtherOwner;
        if (old.st_nlink != 1) return BackupRefusal::MoreLinks;
    }
    Fd src(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (src.fd < 0) openError(from, FileCause::System, errno);
    struct stat st {};
    if (::fstat(src.fd, &st) != 0) openError(from, FileCause::System, errno);
    if (!S_ISREG(st.st_mode)) openError(from, FileCause::NotARegularFile);
    const int in = src.fd;
    // rename() replaces the name, whatever was planted there since the check.
    if (!replaceThroughTemporary(backup, nullptr, copyFrom(in), st.st_mode & 0777)) return BackupRefusal::FolderClosed;
    return BackupRefusal::None;
}

void SetSaveStepHook(SaveStepHook hook) { g_stepHook = hook; }
