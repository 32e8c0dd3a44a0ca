/*
 * Exercises a list of lines that is kept as one text, breaks included, and read back by line
 * index. Tables of small texts fix the rules for adding, deleting, splitting and loading, where a
 * final break ends a line and does not open another. Longer sequences mix edits with reads,
 * because a read can build a line index that the next edit has to keep right. The file tests run
 * in a temporary directory and compare bytes, modes and error messages. They also check that a
 * failed load leaves both the text and its listener alone.
 */
#include "platform/toolkit/core/TStrings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "platform/rtl/rtl.h"
#include "tests/support/ParamName.h"
#include "tests/support/TempDirTest.h"

namespace {

// SetText keeps lone CR and LF as they are, unlike LoadFromFile, which turns each into CR LF.
// Tests with mixed breaks in memory depend on this.
TStrings withText(const std::string& text) {
    TStrings s;
    s.SetText(text);
    return s;
}

// ---- Add / AppendText / Delete -------------------------------------------

struct EditCase {
    std::string before;
    std::string arg;
    std::string after;
};

// GoogleTest finds this overload by the argument's type. Printing through PrintToString escapes CR
// and LF, so a failure shows which break differs.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.before) << " + " << ::testing::PrintToString(c.arg) << " -> "
        << ::testing::PrintToString(c.after);
}

class AddTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(AddTable, AttachesTheLine) {
    TStrings s = withText(GetParam().before);
    s.Add(GetParam().arg);
    EXPECT_EQ(s.Text(), GetParam().after);
}

// Text that is empty or ends in a break gets the line plus CR LF. Text with an open last line gets
// the break in front and stays open at the end: "x" plus "a" gives "x\r\na", without a final
// break.
INSTANTIATE_TEST_SUITE_P(Table, AddTable,
                         ::testing::Values(EditCase{"", "a", "a\r\n"}, EditCase{"", "", "\r\n"},
                                           EditCase{"x\r\n", "a", "x\r\na\r\n"}, EditCase{"x", "a", "x\r\na"},
                                           EditCase{"x", "", "x\r\n"}, EditCase{"x\r\n\r\n", "a", "x\r\n\r\na\r\n"},
                                           EditCase{"x\n", "a", "x\na\r\n"}),
                         [](const auto& i) {
                             // Names within a suite must be unique, and several cases share the
                             // same starting text, so the argument is part of the name too.
                             return wbtest::ParamName(i.param.before) + "_" + wbtest::ParamName(i.param.arg);
                         });

TEST(TStrings, AppendTextContinuesTheLastLine) {
    TStrings s = withText("x\r\n");
    s.AppendText("ab");
    EXPECT_EQ(s.Text(), "x\r\nab");
    s.AppendText(", c");
    EXPECT_EQ(s.Text(), "x\r\nab, c");
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s[1], "ab, c");
}

// The text before, the index to delete and the whole text expected after.
class DeleteTable : public ::testing::TestWithParam<std::tuple<std::string, int, std::string>> {};

TEST_P(DeleteTable, RemovesTheLineWithItsBreak) {
    const auto& [before, i, after] = GetParam();
    TStrings s = withText(before);
    s.Delete(i);
    EXPECT_EQ(s.Text(), after);
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteTable,
                         ::testing::Values(std::make_tuple("a\r\nb\r\nc\r\n", 1, "a\r\nc\r\n"),
                                           std::make_tuple("a\r\nb\r\nc\r\n", 0, "b\r\nc\r\n"),
                                           // the last line: the text then ends with CR LF
                                           std::make_tuple("a\r\nb\r\nc", 2, "a\r\nb\r\n"),
                                           std::make_tuple("a\r\nb\r\nc\r\n", 2, "a\r\nb\r\n"),
                                           std::make_tuple("a", 0, ""), std::make_tuple("a\r\n\r\nb", 1, "a\r\nb"),
                                           std::make_tuple("a\nb\rc", 1, "a\nc"),
                                           // outside 0..Count()-1 nothing happens
                                           std::make_tuple("a\r\nb", 2, "a\r\nb"),
                                           std::make_tuple("a\r\nb\r\n", 2, "a\r\nb\r\n"),
                                           std::make_tuple("a\r\nb", -1, "a\r\nb"), std::make_tuple("", 0, "")),
                         [](const auto& i) {
                             // A test name may hold no minus sign, so -1 is spelled Minus1.
                             const int line = std::get<1>(i.param);
                             return wbtest::ParamName(std::get<0>(i.param)) + "_" + (line < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(line));
                         });

// ---- Count / Strings ---------------------------------------------------------

class LinesTable : public ::testing::TestWithParam<std::pair<std::string, std::vector<std::string>>> {};

TEST_P(LinesTable, SplitsAtEveryBreak) {
    const auto& [text, lines] = GetParam();
    TStrings s = withText(text);
    ASSERT_EQ(s.Count(), static_cast<int>(lines.size()));
    for (int i = 0; i < s.Count(); ++i) {
        EXPECT_EQ(s.Strings(i), lines[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(s.LineView(i), lines[static_cast<std::size_t>(i)]) << i;
    }
    // Reading at Count(), past it or at a negative index gives an empty string and raises nothing.
    EXPECT_EQ(s.Strings(s.Count()), "");
    EXPECT_EQ(s[s.Count() + 5], "");
    EXPECT_EQ(s.Strings(-1), "");
}

using Lines = std::vector<std::string>;
// A CR directly before an LF counts as one break with it, so "\r\r\n\n" is CR, CR LF, LF: three
// empty lines. The explicit length 5 keeps the NUL in the last text, where a plain C string would
// end.
INSTANTIATE_TEST_SUITE_P(Table, LinesTable,
                         ::testing::Values(std::make_pair("", Lines{}), std::make_pair("\r\n", Lines{""}),
                                           std::make_pair("a", Lines{"a"}), std::make_pair("a\r\n", Lines{"a"}),
                                           std::make_pair("a\r\nb", Lines{"a", "b"}),
                                           std::make_pair("a\r\n\r\nb\r\n", Lines{"a", "", "b"}),
                                           std::make_pair("a\r\n\r\n", Lines{"a", ""}),
                                           std::make_pair("\r\na", Lines{"", "a"}),
                                           std::make_pair("a\nb\rc\r\n", Lines{"a", "b", "c"}),
                                           std::make_pair("\r\r\n\n", Lines{"", "", ""}),
                                           std::make_pair(std::string("a\0b\r\n", 5), Lines{std::string("a\0b", 3)})),
                         [](const auto& i) { return wbtest::ParamName(i.param.first); });

TEST(TStrings, LinesFollowEveryKindOfChange) {
    // The line index is rebuilt lazily; every change must drop the old one.
    TStrings s;
    s.Add("a");
    s.Add("b");
    // Reading here makes the index exist before the next edit. Without the reads between the
    // edits, a stale index would go unnoticed.
    ASSERT_EQ(s.Count(), 2);
    ASSERT_EQ(s[1], "b");
    s.AppendText("c");
    // The text ended in CR LF after the two adds, so "c" opens a third line and "d" below joins
    // it.
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s[2], "c");
    s.AppendText("d");
    EXPECT_EQ(s[2], "cd");
    s.Delete(0);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s[0], "b");
    EXPECT_EQ(s[1], "cd");
    s.SetText("x\r\ny\r\nz");
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s[2], "z");
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Text(), "");
    EXPECT_EQ(s[0], "");
}

TEST(TStrings, LinesKeptUpThroughEditsEqualLinesOfTheSameTextAfresh) {
    // The index is extended after appends and adjusted after deletes; every
    // line must read as it does from an index built from scratch.
    std::mt19937 rng(11);
    // Some pieces only make a break together: "x\r" followed by an appended "\ny" turns a CR
    // already counted as a break into the first half of a CR LF. The count of nine is repeated in
    // the rng() % 9 calls.
    const char* pieces[] = {"0101", "\r\n", "\r", "\n", "", "x\r", "\ny", "1111\r\n1", "\r\n\r\n"};
    TStrings s;
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = rng() % 4;
        if (op == 0) s.Add(pieces[rng() % 9]);
        if (op == 1) s.AppendText(pieces[rng() % 9]);
        if (op == 2 || op == 3) s.Delete(s.Count() ? static_cast<int>(rng() % static_cast<unsigned>(s.Count())) : 0);
        // Each 500th step cuts the text in half, possibly inside a CR LF, and sets it anew, so the
        // run continues from a fresh start.
        if (step % 500 == 499) s.SetText(s.Text().substr(0, s.Text().size() / 2));
        TStrings fresh;
        fresh.SetText(s.Text());
        ASSERT_EQ(s.Count(), fresh.Count()) << step;
        // In order (the way the training reads) and then backwards.
        for (int i = 0; i < s.Count(); ++i) ASSERT_EQ(s.LineView(i), fresh.LineView(i)) << step << " line " << i;
        // Stepping back seven lines at a time reads out of order, and through operator[] instead
        // of LineView.
        for (int i = s.Count() - 1; i >= 0; i -= 7) ASSERT_EQ(s[i], fresh[i]) << step << " line " << i;
    }
}

TEST(TStrings, ViewLearnsHowMuchOfTheTextStayedAsShown) {
    TStrings s;
    s.SetText("a\r\nb\r\nc");
    // Shown marks the present text as the one on display; Unchanged then tells how many leading
    // bytes are still the same.
    s.Shown();
    const auto v = s.Version();
    s.Add("d");
    // "a\r\nb\r\nc" has 1 + 2 + 1 + 2 + 1 = 7 bytes, and the added "\r\nd" comes after them.
    EXPECT_EQ(s.Unchanged(), 7u);  // appended after all that was shown
    s.Delete(1);
    EXPECT_EQ(s.Unchanged(), 3u);  // from the start of line 1
    s.Shown();
    s.SetText("z");
    EXPECT_EQ(s.Unchanged(), 0u);
    // Add, Delete and SetText raise the version by one each; the second Shown does not raise it.
    EXPECT_EQ(s.Version(), v + 3);
}

TEST(TStrings, OnChangeAfterEveryChange) {
    TStrings s;
    std::vector<std::string> seen;
    // The handler reads the text itself, so each entry proves that the change was finished before
    // the call.
    s.OnChange = [&] { seen.push_back(s.Text()); };
    s.Add("a");
    s.AppendText("b");
    s.SetText("x\r\ny");
    s.Delete(1);
    s.Delete(5);  // nothing to delete: no change
    s.Clear();
    // Six calls leave five entries, as the delete outside the list is silent.
    EXPECT_EQ(seen, (std::vector<std::string>{"a\r\n", "a\r\nb", "x\r\ny", "x\r\n", ""}));
}

// ---- LoadFromFile / SaveToFile ------------------------------------------------

class TStringsFiles : public TempDirTest {};

struct LoadCase {
    std::string bytes;
    std::string text;
};

// A long text by its start and its length, so the list stays readable.
std::string shown(const std::string& s) {
    // Some load cases hold megabytes, which would swamp a failure message.
    if (s.size() <= 40) return ::testing::PrintToString(s);
    return ::testing::PrintToString(s.substr(0, 8)) + "... (" + std::to_string(s.size()) + " bytes)";
}

void PrintTo(const LoadCase& c, std::ostream* os) { *os << shown(c.bytes) << " -> " << shown(c.text); }

// The parameter comes through WithParamInterface because the fixture already derives from a test
// class; TestWithParam would add a second Test base.
class LoadTable : public TStringsFiles, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, EveryBreakBecomesCrLfAndTheEndingStays) {
    const auto& [bytes, text] = GetParam();
    writeFile("in.txt", bytes);
    // Old content in the list shows that a load replaces the text and does not add to it.
    TStrings s = withText("old\r\n");
    s.LoadFromFile("in.txt");
    EXPECT_EQ(s.Text(), text);
}

// A lone break grows from one byte to two, so the result can be longer than the file: "\n\n"
// becomes four bytes. LF followed by CR is two breaks. In the last case 0xFFFFF letters put the CR
// on the final byte of the first megabyte and its LF on the first byte of the next.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadTable,
    ::testing::Values(LoadCase{"a\r\nb\r\n", "a\r\nb\r\n"}, LoadCase{"a\r\nb", "a\r\nb"},
                      LoadCase{"a\nb\n", "a\r\nb\r\n"}, LoadCase{"a\nb", "a\r\nb"}, LoadCase{"a\rb\r", "a\r\nb\r\n"},
                      LoadCase{"a\rb", "a\r\nb"}, LoadCase{"a\r\nb\nc\rd\n\r", "a\r\nb\r\nc\r\nd\r\n\r\n"},
                      LoadCase{"\n\n", "\r\n\r\n"}, LoadCase{"\r", "\r\n"}, LoadCase{"", ""},
                      LoadCase{std::string(70000, 'a') + "\r\nb\n", std::string(70000, 'a') + "\r\nb\r\n"},
                      // Megabytes of lone breaks, a CR LF across the first megabyte's end:
                      // what was copied is given back to the system on the way.
                      LoadCase{std::string(0xFFFFF, 'a') + "\r\n" + std::string(0x200000, 'b') + "\nc\r",
                               std::string(0xFFFFF, 'a') + "\r\n" + std::string(0x200000, 'b') + "\r\nc\r\n"}),
    [](const auto& i) { return wbtest::ParamName(i.param.bytes); });

TEST_F(TStringsFiles, SameListWithOrWithoutFinalBreakAndWithLfEnds) {
    const std::string lines[] = {"0101", "", "1111"};
    for (const char* bytes : {"0101\r\n\r\n1111\r\n", "0101\r\n\r\n1111", "0101\n\n1111\n"}) {
        writeFile("v.txt", bytes);
        TStrings s;
        s.LoadFromFile("v.txt");
        ASSERT_EQ(s.Count(), 3) << bytes;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i], lines[i]) << bytes;
    }
}

TEST_F(TStringsFiles, LoadOfAMissingFileRaisesAndKeepsTheText) {
    TStrings s = withText("keep\r\nme");
    int changes = 0;
    // Attached after the text was set, so the counter sees only what the failed loads do.
    s.OnChange = [&] { ++changes; };
    try {
        s.LoadFromFile("nope.txt");
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        // The message names the full path although a bare name was given.
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir_ + "/nope.txt\". No such file or directory");
    }
    EXPECT_THROW(s.LoadFromFile("."), EFOpenError);  // a directory
    EXPECT_EQ(s.Text(), "keep\r\nme");
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(changes, 0);
}

TEST_F(TStringsFiles, SaveWritesTheTextByteForByte) {
    // The explicit length keeps the NUL between d and e. Together with lone breaks and bytes above
    // 0x7F it shows that saving converts nothing.
    const std::string text = std::string("a\r\nb\nc\rd\0e\r\n\xc4\x8d\xff", 16);
    writeFile("out.txt", std::string(1000, 'z'));  // longer old content is replaced, not overlaid
    withText(text).SaveToFile("out.txt");
    EXPECT_EQ(readFile("out.txt"), text);
    EXPECT_EQ(entries(), 1u) << "a temporary was left behind";

    // Loading turns the lone breaks into CR LF, so the second file is compared with back's text
    // and not with the original.
    TStrings back;
    back.LoadFromFile("out.txt");
    back.SaveToFile("again.txt");
    EXPECT_EQ(readFile("again.txt"), back.Text());
    withText("").SaveToFile("empty.txt");
    EXPECT_EQ(readFile("empty.txt"), "");
}

TEST_F(TStringsFiles, SaveKeepsTheModeOfTheOldFileAndFollowsLinks) {
    writeFile("real.txt", "old");
    ASSERT_EQ(::chmod("real.txt", 0640), 0);
    ASSERT_EQ(::symlink("real.txt", "link.txt"), 0);
    // Saving through the link must write to its target. A save that simply renamed a new file onto
    // the given name would destroy the link.
    withText("new\r\n").SaveToFile("link.txt");

    struct stat st {};
    // lstat looks at the link itself; the stat further down follows it to the file.
    ASSERT_EQ(::lstat("link.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile("real.txt"), "new\r\n");
    ASSERT_EQ(::stat("real.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Just the file and its link: nothing temporary remains.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(TStringsFiles, SaveIntoAMissingDirectoryRaisesCreateError) {
    try {
        withText("x").SaveToFile("no/such/dir.txt");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + dir_ + "/no/such/dir.txt\". No such file or directory");
    }
    writeFile("plain", "x");
    EXPECT_THROW(withText("x").SaveToFile("plain/inside.txt"), EFCreateError);  // not a directory
    EXPECT_THROW(withText("x").SaveToFile("."), EFCreateError);
    // The refused save must leave the file that stood in the directory's place untouched.
    EXPECT_EQ(readFile("plain"), "x");
}

}  // namespace
