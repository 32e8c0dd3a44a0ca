// Whole-file reads and writes for the text views and the programs' files.
// Builds without Qt. Errors are the platform's file errors, naming the file
// that really failed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest file a load takes: a training set is far smaller, and a bigger
// file (a disk image, a log, a sparse file) would only fill the memory.
constexpr std::size_t k_largestLoad = std::size_t(64) << 20;

// The whole content of a regular file. EFOpenError when it cannot be read,
// is not a regular file (a pipe or a device is refused without waiting for
// it) or holds more than k_largestLoad bytes.
std::string ReadWholeFile(const std::string& fileName);

// A regular file read a block at a time, for a file too big to hold whole.
// The open refuses what ReadWholeFile refuses, with the same EFOpenError, and
// a read that passes k_largestLoad (a file that grew) fails as a load would.
class FileBlocks {
public:
    explicit FileBlocks(const std::string& fileName);
    ~FileBlocks();
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;
    // The file's size when it was opened.
    std::size_t Size() const { return size_; }
    // Up to n bytes of what follows into to; 0 at the end. EFOpenError when
    // the read fails.
    std::size_t Read(char* to, std::size_t n);

private:
    std::string name_;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::size_t read_ = 0;
};

// Replaces the file's content with bytes, or creates it.
//
// Where it is safe (the file is the user's own with one link, and its folder
// takes a new file) the bytes go into a hidden temporary beside it, made
// exclusively under a fresh short name (".<at most 32 bytes of the name>.
// <6 random characters>.tmp", so it fits whatever the name's length), which
// is renamed over the file once it is complete on disk, so a failed or
// killed save leaves the old file whole. Owner, group and mode
// of the old file are kept. A link is opened under the kernel's rules and
// its target replaced the same way in the target's folder; the link stays.
// Otherwise (a file of another owner or with more links, a folder the user
// may not write, a bind-mounted file, a device) the file is written in place,
// as far as the user's rights allow: its space is reserved first and the old
// content is written back when the write fails.
//
// A killed save leaves at most that one temporary; the next save of the
// file removes every one no live save holds locked. EFCreateError on
// failure (its Failure() the parts); it names the temporary when that was
// what failed.
void WriteWholeFile(const std::string& fileName, std::string_view bytes);

// Replaces `to` with a copy of the regular file `from`, the way
// WriteWholeFile does; a new `to` gets the permission bits of `from`.
// EFOpenError when `from` cannot be read, EFCreateError when `to` cannot be
// written.
void CopyWholeFile(const std::string& from, const std::string& to);

// Why WriteBackup wrote no backup.
enum class BackupRefusal {
    None,          // the backup was written
    Link,          // the backup's name is a link
    Folder,        // it is a folder
    NotAFile,      // it is something else that is not a regular file
    OtherOwner,    // it is another user's file
    MoreLinks,     // it is a file with another link
    FolderClosed,  // its folder takes no new file
    NameTooLong    // the name is longer than the folder takes
};

// Makes `backup` a copy of the regular file `from`: a new file created
// exclusively beside `backup` (a temporary as above) and renamed over it, never
// written through what is there. A name that is not the user's own plain
// file is left alone and the reason returned. EFOpenError when `from`
// cannot be read, EFCreateError when the copy fails (the old backup stays).
BackupRefusal WriteBackup(const std::string& from, const std::string& backup);

// Where a name leads through its links, as a save follows them.
struct LinkWalk {
    std::string end;        // the name itself, a link's file, the file a dangling link would create
    std::string forbidden;  // the first link a save does not follow, "" for none
    std::string folder;     // that link's folder
    bool loop = false;      // more links than the kernel follows
};

// A save does not follow a link in a sticky folder that others may write
// when the link belongs neither to the folder's owner nor to the user (the
// kernel's fs.protected_symlinks rule, kept whatever its setting): it fails
// with EACCES, as the kernel's refusal would.
LinkWalk WalkLinks(const std::string& name);

// For tests: called at each step of every save ("temporary created",
// "temporary written", "renamed", "in place: space reserved", "in place:
// written", "in place: cut"); a nonzero errno makes the step fail with it
// (after "renamed" it is ignored). nullptr: none (the default).
using SaveStepHook = int (*)(const char* step);
void SetSaveStepHook(SaveStepHook hook);
