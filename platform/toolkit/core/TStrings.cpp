#include "platform/toolkit/core/TStrings.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/toolkit/core/Files.h"

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// The first line break at or after i, or n.
std::size_t findBreak(const char* t, std::size_t i, std::size_t n) {
    while (i < n && !isBreak(t[i])) ++i;
    return i;
}

// Just past the break at i (CR LF is one break).
std::size_t pastBreak(const char* t, std::size_t i, std::size_t n) {
    return i + ((t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ? 2 : 1);
}

}  // namespace

void TStrings::changed(std::size_t from) {
    ++version_;
    unchanged_ = std::min(unchanged_, from);
    cachedLine_ = static_cast<std::size_t>(-1);
    if (OnChange) OnChange();
}

void TStrings::index() const {
    if (!fresh_) {
        marks_.clear();
        count_ = 0;
        scanned_ = 0;
        atLineStart_ = true;
        afterCr_ = false;
        fresh_ = true;
    }
    const std::size_t n = text_.size();
    if (scanned_ >= n) return;
    const char* t = text_.data();
    std::size_t i = scanned_;
    if (afterCr_ && t[i] == '\n') ++i;  // completes the CR LF that ended the text
    afterCr_ = false;
    while (i < n) {
        if (atLineStart_) {
            if (marks_.empty() || count_ - marks_.back().line >= k_every) marks_.push_back({count_, i});
            ++count_;
            atLineStart_ = false;
        }
        i = findBreak(t, i, n);
        if (i == n) break;
        afterCr_ = t[i] == '\r' && i + 1 == n;
        i = pastBreak(t, i, n);
        atLineStart_ = true;
    }
    scanned_ = n;
}

std::size_t TStrings::nextLine(std::size_t from) const {
    const std::size_t n = text_.size();
    const std::size_t b = findBreak(text_.data(), from, n);
    return b == n ? n : pastBreak(text_.data(), b, n);
}

std::size_t TStrings::lineStart(std::size_t i) const {
    if (cachedLine_ != static_cast<std::size_t>(-1)) {
        if (i == cachedLine_) return cachedBegin_;
        if (i == cachedLine_ + 1) return cachedNext_;
    }
    auto m = std::upper_bound(marks_.begin(), marks_.end(), i, [](std::size_t l, const Mark& k) { return l < k.line; });
    --m;  // marks_[0] is line 0
    std::size_t at = m->offset;
    for (std::size_t line = m->line; line < i; ++line) at = nextLine(at);
    return at;
}

void TStrings::bounds(std::size_t i, std::size_t& begin, std::size_t& end, std::size_t& next) const {
    begin = lineStart(i);
    next = nextLine(begin);
    end = next;
    if (end > begin && text_[end - 1] == '\n') --end;
    if (end > begin && text_[end - 1] == '\r' && (end == next || end + 1 == next)) --end;
    cachedLine_ = i;
    cachedBegin_ = begin;
    cachedNext_ = next;
}

int TStrings::Count() const {
    index();
    return count_ > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count_);
}

std::string_view TStrings::LineView(int i) const {
    if (i < 0 || i >= Count()) return std::string_view();
    std::size_t begin, end, next;
    bounds(static_cast<std::size_t>(i), begin, end, next);
    return std::string_view(text_).substr(begin, end - begin);
}

std::string TStrings::Strings(int i) const { return std::string(LineView(i)); }

void TStrings::Add(const std::string& s) {
    const std::size_t from = text_.size();
    if (text_.empty() || isBreak(text_.back())) {
        text_ += s;
        text_ += "\r\n";
    } else {
        text_ += "\r\n";
        text_ += s;
    }
    changed(from);  // appended only: the index goes on from where it ended
}

void TStrings::AppendText(const std::string& s) {
    const std::size_t from = text_.size();
    text_ += s;
    changed(from);
}

void TStrings::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    const std::size_t line = static_cast<std::size_t>(i);
    std::size_t begin, end, next;
    bounds(line, begin, end, next);
    const std::size_t removed = next - begin;
    // A lone CR before the line and an LF after it would become one break.
    const bool joins = begin > 0 && text_[begin - 1] == '\r' && next < text_.size() && text_[next] == '\n';
    text_.erase(begin, removed);
    if (joins) {
        fresh_ = false;
    } else {
        // The lines after it move up by one line and by its bytes.
        auto m = std::upper_bound(marks_.begin(), marks_.end(), line,
                                  [](std::size_t l, const Mark& k) { return l < k.line; });
        for (auto k = m; k != marks_.end(); ++k) {
            --k->line;
            k->offset -= removed;
        }
        --count_;
        // A mark of the line itself now stands for the next one, or for none.
        if (m != marks_.begin() && (m - 1)->line == line && (line == count_ || (m != marks_.end() && m->line == line)))
            marks_.erase(m - 1);
        if (marks_.empty() && count_ > 0) marks_.push_back({0, 0});
        scanned_ = text_.size();
        if (line == count_) {
            // It was the last line: the text now ends after the previous line's break.
            atLineStart_ = true;
            afterCr_ = !text_.empty() && text_.back() == '\r';
        }
    }
    changed(begin);
}

void TStrings::Clear() {
    text_.clear();
    text_.shrink_to_fit();
    fresh_ = false;
    changed(0);
}

void TStrings::SetText(const std::string& text) {
    text_ = text;
    fresh_ = false;
    changed(0);
}

void TStrings::LoadFromFile(const std::string& fileName) {
    std::string raw = ReadWholeFile(fileName);

    // Every line break becomes CR LF; count first so the copy is made once at
    // its final size, and not at all for a file that already uses CR LF.
    std::size_t lone = 0;
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (raw[i] == '\r') {
            if (i + 1 < n && raw[i + 1] == '\n') ++i;
            else ++lone;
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
        const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw.data());
        std::uintptr_t released = (start + page - 1) / page * page;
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
            // The pages of the file's bytes already copied go back to the
            // system as the copy grows: a big file is not held twice.
            if ((i & 0xFFFFF) == 0xFFFFF) {
                const std::uintptr_t upTo = (start + i + 1) / page * page;
                if (upTo > released) {
                    ::madvise(reinterpret_cast<void*>(released), upTo - released, MADV_DONTNEED);
                    released = upTo;
                }
            }
        }
        std::string().swap(raw);
        text_.swap(out);
    }
    fresh_ = false;
    changed(0);
}

void TStrings::SaveToFile(const std::string& fileName) const { WriteWholeFile(fileName, text_); }
