#include "files/TrenovaciMnozina.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>

#include "common/Vzor.h"
#include "platform/rtl/rtl.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/Child.h"
#include "tests/support/TempDirTest.h"

namespace {

const std::string k_bundled = WB_SOURCE_DIR "/data/Vzory.txt";

class TrainingSetFile : public TempDirTest {
protected:
    // 0 when the save raised EFCreateError with the given message, 1 when it
    // raised something else, 2 when it succeeded.
    static int saveFails(const TStrings& list, const std::string& message) {
        try {
            ulozMnozinu(list);
            return 2;
        } catch (const EFCreateError& e) {
            if (e.Message() != message) std::fprintf(stderr, "%s\n", e.Message().c_str());
            return e.Message() == message ? 0 : 1;
        } catch (...) {
            return 1;
        }
    }
    std::string cannotCreate(const std::string& reason) const {
        return "Cannot create file \"" + dir_ + "/Vzory.txt\". " + reason;
    }

    // Root writes anywhere, so the save runs as an ordinary user in a child;
    // 99 means the child could not become one.
    int saveFailsAsOrdinaryUser(const std::string& reason) const {
        return wbtest::asOrdinaryUser([&] { return saveFails(listOf(10), cannotCreate(reason)); });
    }

    static TStrings listOf(int lines) {
        TStrings s;
        for (int i = 0; i < lines; ++i) s.Add(std::string(88, static_cast<char>('0' + i % 2)));
        return s;
    }
};

TEST_F(TrainingSetFile, LoadsTheBundledSetFromTheCurrentDirectory) {
    const std::string bytes = readFile(k_bundled);
    ASSERT_FALSE(bytes.empty());
    writeFile("Vzory.txt", bytes);
    TStrings list;
    nactiMnozinu(list);
    EXPECT_EQ(list.Text(), bytes);
    ASSERT_EQ(list.Count(), 100);
    for (int i = 0; i < list.Count(); ++i) {
        int ones = 0;
        hodnotyVzoru(list.LineView(i), [&](int, int v) { ones += v == 1; });
        EXPECT_GT(ones, 0) << i;
    }
}

TEST_F(TrainingSetFile, MissingFileRaisesOpenErrorAndKeepsTheList) {
    TStrings list;
    list.SetText("0101\r\n1010");
    try {
        nactiMnozinu(list);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir_ + "/Vzory.txt\". No such file or directory");
    }
    EXPECT_EQ(list.Text(), "0101\r\n1010");
}

TEST_F(TrainingSetFile, RoundTripKeepsTheBytes) {
    // Loaded lists keep their ending; a list grown by Add ends without a break.
    for (const std::string& bytes : {readFile(k_bundled), listOf(25).Text(), std::string("0\r\n\r\n1\r\n")}) {
        writeFile("Vzory.txt", bytes);
        TStrings list;
        nactiMnozinu(list);
        ulozMnozinu(list);
        EXPECT_EQ(readFile("Vzory.txt"), bytes);
    }
    TStrings grown = listOf(3);
    grown.Delete(2);
    ulozMnozinu(grown);
    EXPECT_EQ(readFile("Vzory.txt"), grown.Text());
    EXPECT_EQ(entries(), 2u);  // with the backup of the previous file
}

TEST_F(TrainingSetFile, NewFileInADirectoryWeCannotWriteIsRefused) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    const int result = saveFailsAsOrdinaryUser("Permission denied");
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    ASSERT_NE(result, 99) << "running as root without the right to become another user";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(TrainingSetFile, SaveOverAFileWeMayNotWriteIsRefused) {
    // The saving user's own file, read-only: a plain save could not write it
    // either, though the directory would allow a rename.
    writeFile("Vzory.txt", "old\r\n");
    ASSERT_EQ(::chmod("Vzory.txt", 0444), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("Vzory.txt", wbtest::k_otherUser, wbtest::k_otherGroup), 0);
    }
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const int result = saveFailsAsOrdinaryUser("Permission denied");
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    ASSERT_NE(result, 99) << "running as root without the right to become another user";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile("Vzory.txt"), "old\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TrainingSetFile, SaveThatRunsOutOfSpaceKeepsTheOldFile) {
    // A file-size limit makes the write fail part-way, as a full disk would;
    // the error names the temporary, which is what could not be written.
    const std::string old = "old\r\n";
    writeFile("Vzory.txt", old);
    const int result = wbtest::inChild([this] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
        try {
            ulozMnozinu(listOf(200));
            return 2;
        } catch (const EFCreateError& e) {
            const FileFailure& f = e.Failure();
            const bool named = f.action == FileAction::WriteTemporary && f.cause == FileCause::System &&
                               f.error == EFBIG && f.other == dir_ + "/Vzory.txt" &&
                               f.file.rfind(dir_ + "/.Vzory.txt.", 0) == 0 &&
                               e.Message() == "Cannot create temporary file \"" + f.file + "\" for \"" + f.other +
                                                  "\". File too large";
            if (!named) std::fprintf(stderr, "%s\n", e.Message().c_str());
            return named ? 0 : 1;
        }
    });
    ASSERT_NE(result, 3) << "setrlimit failed";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile("Vzory.txt"), old);
    EXPECT_EQ(entries(), 2u) << "the temporary file was not removed";  // the file and its backup
}

TEST_F(TrainingSetFile, SaveThroughALinkToAFullDeviceRaisesCreateError) {
    // The link is written through (the link stays); a device is written in
    // place, never replaced by a rename.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(::symlink("/dev/full", "Vzory.txt"), 0);
    EXPECT_EQ(saveFails(listOf(10), cannotCreate("No space left on device")), 0);
    struct stat st {};
    ASSERT_EQ(::lstat("Vzory.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
    EXPECT_EQ(entries(), 1u);
}

// ---- the backup "Vzory.txt~" ------------------------------------------------------

TEST_F(TrainingSetFile, SaveKeepsThePreviousFileAsOneGenerationBackup) {
    const std::string hundred = readFile(k_bundled);
    writeFile("Vzory.txt", hundred);
    ASSERT_EQ(::chmod("Vzory.txt", 0640), 0);
    ulozMnozinu(listOf(10));
    EXPECT_EQ(readFile("Vzory.txt"), listOf(10).Text());
    EXPECT_EQ(readFile("Vzory.txt~"), hundred);
    struct stat st {};
    ASSERT_EQ(::stat("Vzory.txt~", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the backup is as private as the file was";
    // Saving the same list again changes nothing, so the way back stays.
    ulozMnozinu(listOf(10));
    EXPECT_EQ(readFile("Vzory.txt~"), hundred);
    // A save that changes the file moves the backup on by one generation.
    ulozMnozinu(listOf(20));
    EXPECT_EQ(readFile("Vzory.txt~"), listOf(10).Text());
    EXPECT_EQ(entries(), 2u);
}

TEST_F(TrainingSetFile, FirstSaveMakesNoBackup) {
    ulozMnozinu(listOf(10));
    EXPECT_EQ(readFile("Vzory.txt"), listOf(10).Text());
    EXPECT_EQ(entries(), 1u);
}

// A backup name that is not the user's own plain file: whatever is there
// stays as it was, the save goes on without a backup and says why.
struct RefusedBackup {
    const char* name;
    bool needsRoot;               // gives a file to another user
    std::function<void()> setUp;  // plants something at "Vzory.txt~"
    const char* reason;           // in the message
    std::function<void()> check;  // what was planted is untouched
};

void PrintTo(const RefusedBackup& c, std::ostream* os) { *os << c.name; }

class RefusedBackupName : public TrainingSetFile, public ::testing::WithParamInterface<RefusedBackup> {};

TEST_P(RefusedBackupName, IsLeftAloneAndTheSaveGoesOnSayingSo) {
    const RefusedBackup& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    writeFile("Vzory.txt", "old\r\n");
    c.setUp();
    std::string message;
    ASSERT_NO_THROW(message = ulozMnozinu(listOf(10)));
    EXPECT_EQ(message, std::string("Záloha „Vzory.txt~“ se nezapsala: ") + c.reason +
                           ". Soubor „Vzory.txt“ je uložen bez zálohy.");
    EXPECT_EQ(readFile("Vzory.txt"), listOf(10).Text());
    c.check();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBackupName,
    ::testing::Values(
        RefusedBackup{"PlantedLink", false,
                      [] {
                          ASSERT_TRUE(wbtest::writeFile("victim.txt", "secret"));
                          ASSERT_EQ(::symlink("victim.txt", "Vzory.txt~"), 0);
                      },
                      "je to odkaz, a odkaz se nepřepisuje",
                      [] {
                          EXPECT_EQ(wbtest::readFile("victim.txt"), "secret");
                          struct stat st {};
                          ASSERT_EQ(::lstat("Vzory.txt~", &st), 0);
                          EXPECT_TRUE(S_ISLNK(st.st_mode));
                      }},
        RefusedBackup{"DanglingLink", false, [] { ASSERT_EQ(::symlink("created.txt", "Vzory.txt~"), 0); },
                      "je to odkaz, a odkaz se nepřepisuje",
                      [] { EXPECT_NE(::access("created.txt", F_OK), 0) << "the link's target was created"; }},
        RefusedBackup{"Folder", false, [] { ASSERT_EQ(::mkdir("Vzory.txt~", 0755), 0); }, "je to složka",
                      [] { EXPECT_EQ(::rmdir("Vzory.txt~"), 0) << "the folder is still empty"; }},
        RefusedBackup{"Pipe", false, [] { ASSERT_EQ(::mkfifo("Vzory.txt~", 0644), 0); }, "není to obyčejný soubor",
                      [] {
                          struct stat st {};
                          ASSERT_EQ(::lstat("Vzory.txt~", &st), 0);
                          EXPECT_TRUE(S_ISFIFO(st.st_mode));
                      }},
        RefusedBackup{"HardLinkedFile", false,
                      [] {
                          ASSERT_TRUE(wbtest::writeFile("other.txt", "other"));
                          ASSERT_EQ(::link("other.txt", "Vzory.txt~"), 0);
                      },
                      "má další pevný odkaz", [] { EXPECT_EQ(wbtest::readFile("other.txt"), "other"); }},
        RefusedBackup{"AnotherUsersFile", true,
                      [] {
                          ASSERT_TRUE(wbtest::writeFile("Vzory.txt~", "theirs"));
                          ASSERT_EQ(::chown("Vzory.txt~", wbtest::k_otherUser, wbtest::k_otherGroup), 0);
                      },
                      "patří jinému uživateli", [] { EXPECT_EQ(wbtest::readFile("Vzory.txt~"), "theirs"); }}),
    [](const ::testing::TestParamInfo<RefusedBackup>& i) { return std::string(i.param.name); });

TEST_F(TrainingSetFile, BackupIsANewFileRenamedOverTheOldOne) {
    // The old backup is replaced, not written through: one who kept it open
    // (or a second link made after the check) still sees the old bytes.
    writeFile("Vzory.txt", "first\r\n");
    ulozMnozinu(listOf(10));
    ASSERT_EQ(readFile("Vzory.txt~"), "first\r\n");
    struct stat before {};
    ASSERT_EQ(::stat("Vzory.txt~", &before), 0);
    EXPECT_EQ(ulozMnozinu(listOf(20)), "");
    struct stat after {};
    ASSERT_EQ(::stat("Vzory.txt~", &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile("Vzory.txt~"), listOf(10).Text());
    EXPECT_EQ(entries(), 2u);
}

TEST_F(TrainingSetFile, AnOldBackupInAFolderThatTakesNoNewFileStaysAndTheSaveSaysSo) {
    writeFile("Vzory.txt", "old\r\n");
    writeFile("Vzory.txt~", "older\r\n");
    ASSERT_EQ(::chmod("Vzory.txt", 0666), 0);
    ASSERT_EQ(::chmod("Vzory.txt~", 0666), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("Vzory.txt~", wbtest::k_otherUser, wbtest::k_otherGroup), 0);
    }
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    const int result = wbtest::asOrdinaryUser([] {
        const std::string m = ulozMnozinu(listOf(10));
        const std::string expected =
            "Záloha „Vzory.txt~“ se nezapsala: složka nebere nový soubor, zůstala v ní starší záloha. Soubor "
            "„Vzory.txt“ je uložen bez zálohy.";
        if (m != expected) std::fprintf(stderr, "%s\n", m.c_str());
        return m == expected ? 0 : 1;
    });
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    ASSERT_NE(result, 99);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile("Vzory.txt"), listOf(10).Text());
    EXPECT_EQ(readFile("Vzory.txt~"), "older\r\n");
}

// Where no backup can be made, the save goes on and says why: a folder that
// takes no new file, a file the user may write but not read.
TEST_F(TrainingSetFile, ABackupThatCannotBeMadeIsSaidWithItsReason) {
    const struct {
        const char* name;
        mode_t fileMode, dirMode;
        const char* reason;
    } cases[] = {
        {"folder that takes no new file", 0666, 0555, "složka nebere nový soubor"},
        {"write-only file", 0222, 0777, "soubor „Vzory.txt“ nejde číst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("Vzory.txt", "old\r\n");
        ASSERT_EQ(::chmod("Vzory.txt", c.fileMode), 0);
        ASSERT_EQ(::chmod(dir_.c_str(), c.dirMode), 0);
        const std::string expected =
            std::string("Záloha „Vzory.txt~“ se nezapsala: ") + c.reason + ". Soubor „Vzory.txt“ je uložen bez zálohy.";
        const int result = wbtest::asOrdinaryUser([&] {
            try {
                const std::string m = ulozMnozinu(listOf(10));
                if (m != expected) std::fprintf(stderr, "%s\n", m.c_str());
                return m == expected ? 0 : 1;
            } catch (const Exception& e) {
                std::fprintf(stderr, "%s\n", e.Message().c_str());
                return 2;
            }
        });
        ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
        ASSERT_EQ(::chmod("Vzory.txt", 0644), 0);
        ASSERT_NE(result, 99);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(readFile("Vzory.txt"), listOf(10).Text());
        EXPECT_EQ(entries(), 1u);
    }
}

// Names up to the folder's limit of 255 bytes keep their backup while its
// name fits, and say so at 255, where "<name>~" cannot be.
TEST_F(TrainingSetFile, LongNamesKeepTheirBackupOrSayWhyNot) {
    for (std::size_t length = 250; length <= 255; ++length) {
        SCOPED_TRACE(length);
        const std::string name(length, 'v');
        writeFile(name, "old\r\n");
        std::string message;
        ASSERT_NO_THROW(message = ulozMnozinu(listOf(10), name));
        EXPECT_EQ(readFile(name), listOf(10).Text());
        if (length < 255) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(readFile(name + "~"), "old\r\n");
            EXPECT_EQ(entries(), 2u);
            ::unlink((name + "~").c_str());
        } else {
            EXPECT_EQ(message, "Záloha „" + name + "~“ se nezapsala: její název je delší, než složka bere. Soubor „" +
                                   name + "“ je uložen bez zálohy.");
            EXPECT_EQ(entries(), 1u);
        }
        ::unlink(name.c_str());
    }
}

// ---- bad input -----------------------------------------------------------------

class BadInput : public TrainingSetFile {
protected:
    // Loads "Vzory.txt" and returns the most memory the load held at once.
    static std::size_t load(TStrings& list) {
        const std::size_t base = alloc_counter::liveBytes();
        alloc_counter::resetPeak();
        nactiMnozinu(list);
        list.Count();  // the line index counts too
        return alloc_counter::peakBytes() - base;
    }
    // Decodes every line; a line that is not a pattern must fail with the
    // conversion error and nothing else.
    static int decodeAll(const TStrings& list) {
        int failures = 0;
        for (int i = 0; i < list.Count(); ++i) {
            try {
                hodnotyVzoru(list.LineView(i), [](int, int v) { EXPECT_TRUE(v >= 0 && v <= 9); });
            } catch (const EConvertError&) {
                ++failures;
            }
        }
        return failures;
    }
};

TEST_F(BadInput, BinaryJunkLoadsAndFailsToDecode) {
    std::mt19937 rng(7);
    std::string junk(1 << 20, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    writeFile("Vzory.txt", junk);
    TStrings list;
    const std::size_t peak = load(list);
    EXPECT_LE(peak, 4 * junk.size());
    EXPECT_GT(list.Count(), 1000);
    EXPECT_EQ(decodeAll(list), list.Count());
}

TEST_F(BadInput, NulBytesAreKeptAndFailAtTheirPosition) {
    std::string line = std::string(88, '1');
    line[5] = '\0';
    writeFile("Vzory.txt", line + "\r\n" + std::string(88, '0') + "\r\n" + std::string(200, '\0'));
    TStrings list;
    load(list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], line);
    std::vector<int> seen;
    try {
        hodnotyVzoru(list.LineView(0), [&](int k, int) { seen.push_back(k); });
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'\0' is not a valid integer value", 32));
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(decodeAll(list), 2);
}

TEST_F(BadInput, FiftyMegabyteLineLoadsInProportion) {
    std::string huge(50u << 20, '0');
    huge[3] = '1';
    writeFile("Vzory.txt", huge);
    TStrings list;
    const std::size_t peak = load(list);
    EXPECT_LE(peak, huge.size() + (1u << 20));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LineView(0).size(), huge.size());
    int values[88];
    hodnotyVzoru(list.LineView(0), values);
    EXPECT_EQ(values[3], 1);
    EXPECT_EQ(decodeAll(list), 0);
}

TEST_F(BadInput, HundredThousandLinesLoadInProportion) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += (i % 1000 == 999 ? std::string("not a pattern") : std::string(88, '1')) + "\n";
    writeFile("Vzory.txt", bytes);
    TStrings list;
    const std::size_t peak = load(list);
    // the file, its CR LF copy and one offset per line
    EXPECT_LE(peak, 3 * bytes.size() + 100000 * sizeof(std::size_t));
    ASSERT_EQ(list.Count(), 100000);
    EXPECT_EQ(list[99998], std::string(88, '1'));
    EXPECT_EQ(decodeAll(list), 100);
}

}  // namespace
