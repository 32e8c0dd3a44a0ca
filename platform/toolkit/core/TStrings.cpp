#include "platform/toolkit/core/TStrings.h"

#include <climits>

#include "platform/toolkit/core/Files.h"

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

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
    std::string raw = ReadWholeFile(fileName);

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

void TStrings::SaveToFile(const std::string& fileName) const { WriteWholeFile(fileName, text_); }
