// Lines read a block at a time: the same lines as TStrings makes of the
// whole file, wherever the blocks cut it, and the same refusals on open.
#include "platform/toolkit/core/LineReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"
#include "tests/support/TempDirTest.h"

namespace {

class LineReaderTest : public TempDirTest {};

// The reference result: the file is loaded whole and its lines are read by index. The reader under
// test must give the same list.
std::vector<std::string> byTStrings(const std::string& name) {
    TStrings t;
    t.LoadFromFile(name);
    std::vector<std::string> lines;
    for (int i = 0; i < t.Count(); ++i) lines.push_back(t.Strings(i));
    return lines;
}

std::vector<std::string> byLineReader(const std::string& name, std::size_t block) {
    LineReader r(name, block);
    std::vector<std::string> lines;
    // Each view is copied into a string of its own before the next call, so the comparison does
    // not depend on how long a view stays valid.
    for (std::string_view l; r.Next(l);) lines.emplace_back(l);
    return lines;
}

// Size 1 puts a block end after each byte; 15, 16, 17, 31 and 33 fall just beside powers of two.
// The largest, 262144, takes short inputs in one block, yet the last input below has 301006 bytes
// and still needs a second one.
const std::size_t k_blocks[] = {1, 2, 3, 4, 5, 7, 15, 16, 17, 31, 33, 64, std::size_t(1) << 18};

TEST_F(LineReaderTest, SplitsTrickyTextsAsTStringsWhereverTheBlocksEnd) {
    const std::string line40(40, 'x');
    const std::string inputs[] = {
        "",
        "a",
        "\r",
        "\n",
        "\r\n",
        "\n\r",
        "\r\r\n\n",
        "a\r\nb\r\n",
        "a\r\nb",
        "a\rb\nc\r\nd",
        "a\r\n\r\n\r\n",
        "a\n\n\n",
        "a\r\r\r",
        "\r\n\r\nx",
        // A CR LF whose halves fall into different blocks, for every block size above.
        "0123456789abcde\r\nf0123456789abcdef\r\n",
        "0123456789abcdef\r",
        "0123456789abcdef\rx",
        "0123456789abcde\r\r\n",
        line40 + "\r\n" + line40 + line40 + "\n" + line40,
        line40 + line40 + line40 + "\r",
        std::string(1000, '1') + "\r\n" + std::string(300000, '0') + "\r\n\r\n",
    };
    for (const std::string& text : inputs) {
        writeFile("s.txt", text);
        const std::vector<std::string> expected = byTStrings("s.txt");
        for (std::size_t block : k_blocks) {
            SCOPED_TRACE(::testing::PrintToString(text.substr(0, 60)) + ", block " + std::to_string(block));
            EXPECT_EQ(byLineReader("s.txt", block), expected);
        }
    }
}

TEST_F(LineReaderTest, SplitsRandomTextsOfBreaksAsTStrings) {
    // The fixed seed repeats the same 200 texts on each run, so a failure can be reproduced. Half
    // of the alphabet is break characters, which makes CR LF pairs and runs of empty lines
    // frequent.
    std::mt19937 rng(7);
    const char alphabet[] = {'\r', '\n', 'a', '1'};
    for (int round = 0; round < 200; ++round) {
        std::string text(rng() % 200, 'a');
        for (char& c : text) c = alphabet[rng() % 4];
        writeFile("s.txt", text);
        const std::vector<std::string> expected = byTStrings("s.txt");
        for (std::size_t block : {std::size_t(1), std::size_t(3), std::size_t(16), std::size_t(29)}) {
            SCOPED_TRACE(::testing::PrintToString(text) + ", block " + std::to_string(block));
            ASSERT_EQ(byLineReader("s.txt", block), expected);
        }
    }
}

TEST(FindLineBreak, FindsTheFirstBreakAtEveryPositionAndAlignment) {
    for (std::size_t at = 0; at <= 80; ++at)
        for (char br : {'\r', '\n'}) {
            // A break at `at` (none for 80), and one of the other kind after it.
            std::string t(80, 'z');
            if (at < t.size()) t[at] = br;
            // The later break must not be reported in place of the first. From position 77 on it
            // no longer fits and is left out.
            if (at + 3 < t.size()) t[at + 3] = br == '\r' ? '\n' : '\r';
            // Twenty successive starts shift the address through each alignment to 16 bytes.
            // Keeping from <= at stops at - from from wrapping below zero.
            for (std::size_t from = 0; from < 20 && from <= at; ++from)
                for (std::size_t n : {t.size() - from, (t.size() - from) / 2}) {
                    // No break within n bytes gives n itself. With at 50 and from 10, n = 70 finds
                    // the break at 40, while n = 35 ends before it and gives 35.
                    const std::size_t expected = at < t.size() && at - from < n ? at - from : n;
                    EXPECT_EQ(FindLineBreak(t.data() + from, n), expected) << at << " " << from << " " << n;
                    EXPECT_EQ(FindLineBreakPlain(t.data() + from, n), expected) << at << " " << from << " " << n;
                }
        }
}

TEST_F(LineReaderTest, RefusesWhatALoadRefusesWithItsErrors) {
    ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    std::FILE* f = std::fopen("over.txt", "wb");
    ASSERT_NE(f, nullptr);
    // Extending the empty file sets its size one byte over the limit without writing the data.
    ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(k_largestLoad + 1)), 0);
    std::fclose(f);
    for (const char* name : {"fifo.txt", "folder", "over.txt", "missing.txt"}) {
        SCOPED_TRACE(name);
        std::string expected;
        try {
            // The whole-file load supplies the expected message; if it throws nothing, the string
            // stays empty and the check below fails.
            ReadWholeFile(name);
        } catch (const EFOpenError& e) {
            expected = e.Message();
        }
        ASSERT_FALSE(expected.empty());
        try {
            LineReader r(name);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
}

}  // namespace
