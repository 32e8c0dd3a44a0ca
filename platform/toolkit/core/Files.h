// Whole-file reads and writes for the text views and the programs' files.
// Builds without Qt. Errors are the platform's file errors, naming the file
// that really failed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest file a load takes: a training set is far smaller, and a bigger
// file (a disk image, a log, a sparse file) would only fill the memory.
constexpr std::size_t kLargestLoad = std::size_t(64) << 20;

// The whole content of a regular file. EFOpenError when it cannot be read,
// is not a regular file (a pipe or a device is refused without waiting for
// it) or holds more than kLargestLoad bytes.
std::string ReadWholeFile(const std::string& fileName);

// Replaces the file's content with bytes, or creates it.
//
// Where it is safe (the name is not a link, the file is the user's own with
// one link, and the folder takes a new file) the bytes go into the hidden
// temporary ".<name>.tmp" beside it, which is renamed over the file once it
// is complete on disk, so a failed or killed save leaves the old file whole.
// Owner, group and mode of the old file are kept. Otherwise (a link, a file
// of another owner or with more links, a folder the user may not write, a
// bind-mounted file, a device) the file is written in place through an
// ordinary open, as far as the user's rights allow.
//
// A killed save leaves at most that one temporary; the next save removes it.
// EFCreateError on failure; it names the temporary when that was what failed.
void WriteWholeFile(const std::string& fileName, std::string_view bytes);

// Replaces `to` with a copy of the regular file `from`, the way
// WriteWholeFile does; a new `to` gets the permission bits of `from`.
// EFOpenError when `from` cannot be read, EFCreateError when `to` cannot be
// written.
void CopyWholeFile(const std::string& from, const std::string& to);
