// The text behind a memo: one byte string with CR LF line breaks. The widget
// only shows it, so what the memo holds is byte for byte what gets saved.
// Builds without Qt, so the engine and the reports test without a display.
#pragma once

#include <functional>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TStrings {
public:
    // Adds a line: when the text is empty or ends with a line break, S and
    // CR LF are attached; otherwise CR LF and then S, with no break after S.
    void Add(const std::string& s);
    // Attaches text to the end of the whole text, unchanged.
    void AppendText(const std::string& s);
    // Removes line i with its line break; an index outside 0..Count()-1 does nothing.
    void Delete(int i);
    // Number of lines: a final line break adds no line, any other empty line counts.
    int Count() const;
    // Line i without its break; empty beyond the end (and for negative i).
    std::string Strings(int i) const;
    std::string operator[](int i) const { return Strings(i); }
    // Line i like Strings(i), without a copy: valid until the next change.
    std::string_view LineView(int i) const;
    void Clear();
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    // Replaces the text with the file's lines; a lone CR or LF also ends a
    // line, and the text keeps the ending the file had. EFOpenError when the
    // file cannot be read, is not a regular file or is over kLargestLoad
    // (ReadWholeFile); the text is then unchanged.
    void LoadFromFile(const std::string& fileName);
    // Writes the text byte for byte (WriteWholeFile: a failed save leaves the
    // old file whole where that is safe). EFCreateError on failure.
    void SaveToFile(const std::string& fileName) const;

    // Called after every change of the text (the memo widget refreshes itself).
    std::function<void()> OnChange;

private:
    void changed();
    void index() const;
    // Byte range of line i (0 <= i < Count()): [begin, end) without the break,
    // next = where the following line starts.
    void bounds(int i, std::size_t& begin, std::size_t& end, std::size_t& next) const;

    std::string text_;
    // Start offset of every line, rebuilt on the first read after a change, so
    // that the trainer's Count()/Strings(i) at every presentation stay cheap.
    // Not safe for reads from several threads at once (the memo lives on the
    // user-interface thread).
    mutable std::vector<std::size_t> starts_;
    mutable bool indexed_ = false;
};
