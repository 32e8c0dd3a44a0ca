// A file's lines read a block at a time, split as TStrings::LoadFromFile
// splits them: CR LF, a lone CR and a lone LF each end a line, a final break
// adds no line. Only the block and the line under way are held, never the
// whole file. Builds without Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/toolkit/core/Files.h"

class LineReader {
public:
    // Opens as FileBlocks does (the same EFOpenError). blockSize: the bytes
    // asked of each read; a longer line grows the buffer to hold it.
    explicit LineReader(const std::string& fileName, std::size_t blockSize = std::size_t(1) << 18);
    // The next line without its break; false after the last. The view holds
    // until the next call. EFOpenError when a read fails.
    bool Next(std::string_view& line);
    // The file's size when it was opened.
    std::size_t FileSize() const { return file_.Size(); }

private:
    void refill();

    FileBlocks file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;    // the line under way starts here
    std::size_t end_ = 0;      // the bytes read end here
    std::size_t scanned_ = 0;  // bytes after begin_ known to hold no break
    bool afterCr_ = false;     // the last line ended with a CR at end_: an LF next belongs to it
    bool atEnd_ = false;
};

// Where the first CR or LF of p[0..n) is, or n: 16 bytes at a time where
// the build has SSE2, FindLineBreakPlain elsewhere.
std::size_t FindLineBreak(const char* p, std::size_t n);
std::size_t FindLineBreakPlain(const char* p, std::size_t n);
