// The text behind a memo: one byte string with CR LF line breaks. The widget
// only shows it, so what the memo holds is byte for byte what gets saved.
// Builds without Qt, so the engine and the reports test without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // file cannot be read, is not a regular file or is over k_largestLoad
    // (ReadWholeFile); the text is then unchanged.
    void LoadFromFile(const std::string& fileName);
    // Writes the text byte for byte (WriteWholeFile: a failed save leaves the
    // old file whole where that is safe). EFCreateError on failure.
    void SaveToFile(const std::string& fileName) const;

    // Called after every change of the text (the memo widget refreshes itself).
    std::function<void()> OnChange;

    // For a view that shows the text: Version() counts the changes;
    // Unchanged() is the number of leading bytes that no change has touched
    // since the view last called Shown().
    std::uint64_t Version() const { return version_; }
    std::size_t Unchanged() const { return unchanged_; }
    void Shown() { unchanged_ = text_.size(); }

private:
    // A line start the index keeps: every few lines, so that the index of a
    // file of short lines stays small (16 bytes per k_every lines).
    struct Mark {
        std::size_t line;
        std::size_t offset;
    };
    static constexpr std::size_t k_every = 16;

    // from: the first byte the change touched.
    void changed(std::size_t from);
    // Brings the index up to the end of the text: afresh after a change
    // anywhere, from where it ended after text was only appended.
    void index() const;
    // Where line i (0 <= i < Count()) starts, and where the line after it does.
    std::size_t lineStart(std::size_t i) const;
    std::size_t nextLine(std::size_t from) const;
    void bounds(std::size_t i, std::size_t& begin, std::size_t& end, std::size_t& next) const;

    std::string text_;
    // Not safe for reads from several threads at once (the memo lives on the
    // user-interface thread).
    mutable std::vector<Mark> marks_;
    mutable std::size_t count_ = 0;
    mutable std::size_t scanned_ = 0;  // bytes of the text the index covers
    mutable bool fresh_ = false;       // false: rebuild from the start
    mutable bool atLineStart_ = true;  // the next byte starts a new line
    mutable bool afterCr_ = false;     // the text ends with a CR an LF may join
    // The line read last, so that reading the lines in order costs one line each.
    mutable std::size_t cachedLine_ = static_cast<std::size_t>(-1);
    mutable std::size_t cachedBegin_ = 0;
    mutable std::size_t cachedNext_ = 0;
    std::uint64_t version_ = 0;
    std::size_t unchanged_ = 0;
};
