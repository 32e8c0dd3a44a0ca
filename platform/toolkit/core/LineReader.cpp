/*
 * Splits a file into lines out of one sliding buffer. Next searches the bytes held for a break
 * and, finding none, has refill bring in more before it searches on. Since refill may move or
 * replace the buffer, a returned view lasts only until the next call.
 */
#include "platform/toolkit/core/LineReader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t FindLineBreakPlain(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
    return i;
}

std::size_t FindLineBreak(const char* p, std::size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        // Bit k of m stands for byte k, so the lowest set bit is the first break: breaks at bytes
        // 3 and 9 give 0x208, hence i + 3.
        if (m) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    }
    return i + FindLineBreakPlain(p + i, n - i);
#else
    return FindLineBreakPlain(p, n);
#endif
}

// A block size of 0 becomes 1, since doubling 0 would never make room.
LineReader::LineReader(const std::string& fileName, std::size_t blockSize)
    : file_(fileName), buffer_(new char[blockSize ? blockSize : 1]), capacity_(blockSize ? blockSize : 1) {}

void LineReader::refill() {
    // The line under way moves to the front; a line longer than the buffer grows it.
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Without free space the read would ask for 0 bytes, and its 0 would pass for the end of the
    // file.
    if (end_ == capacity_) {
        std::unique_ptr<char[]> bigger(new char[2 * capacity_]);
        std::memcpy(bigger.get(), buffer_.get(), end_);
        buffer_.swap(bigger);
        capacity_ *= 2;
    }
    const std::size_t n = file_.Read(buffer_.get() + end_, capacity_ - end_);
    if (n == 0) atEnd_ = true;
    end_ += n;
}

bool LineReader::Next(std::string_view& line) {
    for (;;) {
        char* b = buffer_.get();
        if (afterCr_ && begin_ < end_) {
            afterCr_ = false;
            if (b[begin_] == '\n') ++begin_;
        }
        if (!afterCr_) {
            // scanned_ counts from begin_, so it holds after refill moves the line, and a long
            // line is not searched again from its start.
            const std::size_t from = begin_ + scanned_;
            const std::size_t at = from + FindLineBreak(b + from, end_ - from);
            if (at < end_) {
                line = std::string_view(b + begin_, at - begin_);
                begin_ = at + 1;
                scanned_ = 0;
                if (b[at] == '\r') {
                    // The LF may only come with the next block; the next call then skips it
                    // instead of returning an empty line.
                    if (begin_ == end_) afterCr_ = true;
                    else if (b[begin_] == '\n') ++begin_;
                }
                return true;
            }
            scanned_ = end_ - begin_;
        }
        if (atEnd_) {
            if (begin_ == end_) return false;
            // The last line, without a break.
            line = std::string_view(b + begin_, end_ - begin_);
            begin_ = end_;
            scanned_ = 0;
            return true;
        }
        refill();
    }
}
