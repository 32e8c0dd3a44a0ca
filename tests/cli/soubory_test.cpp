// What the commands write and what they say: every output checked before
// any work, backups that never follow a planted name, sets in any order with
// a label file, and messages in Czech with nothing raw reaching the terminal.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include "cli/prikazy.h"
#include "files/mnozina.h"
#include "tests/support/Child.h"
#include "tests/support/TempDirTest.h"
#include "training/trenovani.h"

namespace {

// Adjacent string literals join at compile time, so both constants are full paths into the bundled
// data. The fixture copies these files into the test's own folder, where tests may overwrite or
// shuffle them freely.
const std::string k_vzory = WB_DATA_DIR "/Vzory.txt";
const std::string k_export = WB_DATA_DIR "/Koeficienty.txt";

bool obsahuje(const std::string& text, const std::string& co) { return text.find(co) != std::string::npos; }

// What one command gave: its exit code and the full text of both streams, kept apart because many
// tests check on which of the two a message came.
struct Vysledek {
    int kod;
    std::string out, err;
};

// Runs the command inside the test process, with string streams in place of the terminal. Whatever
// changes the process itself (user, signals, resource limits) must therefore go through a child,
// or it would stay for the tests that follow. The flag, when given, is read through its pointer
// during the run, so it must outlive the call; without one the run has nothing to interrupt it.
Vysledek cli(const std::vector<std::string>& argumenty, const std::atomic<bool>* preruseni = nullptr) {
    std::ostringstream out, err;
    Konzole k{out, err};
    k.preruseni = preruseni;
    const int kod = nettrainCli(argumenty, k);
    return {kod, out.str(), err.str()};
}

// Every name under the folder with its content ("<link> target" for a link).
std::map<std::string, std::string> obsahSlozky() {
    // The walk starts at the working directory, which must be the test's folder. By default the
    // iterator does not enter linked folders, so a link appears once, under its own name.
    std::map<std::string, std::string> m;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
        const std::string jmeno = e.path().string();
        // The link is tested first because is_regular_file follows links: a link to a file would
        // otherwise be recorded as that file's content, and a change of its target would go
        // unseen.
        if (e.is_symlink()) m[jmeno] = "<link> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file()) m[jmeno] = wbtest::readFile(jmeno);
        else m[jmeno] = "<folder>";
    }
    return m;
}

// Gives each test a valid set (sada.txt), valid weights (K.txt) and labels (stitky.txt) under
// short relative names, so that a test need add just what makes its case special.
class SouboryTest : public TempDirTest {
protected:
    void SetUp() override {
        // The base comes first, since the lines below already need dir_ and the folder behind it.
        TempDirTest::SetUp();
        // An ordinary user must reach the folder and read the sets in it.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ASSERT_NO_FATAL_FAILURE(writeFile("sada.txt", readFile(k_vzory)));
        ASSERT_NO_FATAL_FAILURE(writeFile("K.txt", readFile(k_export)));
        std::string stitky;
        for (int i = 0; i < 100; ++i) stitky += std::to_string(i % 10) + "\n";
        ASSERT_NO_FATAL_FAILURE(writeFile("stitky.txt", stitky));
    }
};

// ---- every output is checked before any work ------------------------------------

struct Odmitnuti {
    // Becomes part of the test's name through the generator at the end of the list, so it has to
    // be unique and may hold just letters, digits and underscores, as googletest demands.
    const char* nazev;
    bool jakoBezny;  // run as an ordinary user (as root: 65534)
    std::function<void()> priprav;
    std::vector<std::string> argumenty;
    std::string zprava;
};

// Joins the fixture's prepared folder with one refusal case, so every case starts from the same
// three files.
class VystupyTest : public SouboryTest, public ::testing::WithParamInterface<Odmitnuti> {};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Odmitnuti& o, std::ostream* os) { *os << o.nazev; }

// The case is prepared in the parent, the command runs in a child, and the parent then compares
// the folder with its earlier state. The child answers by its exit code alone, so it prints the
// details to stderr itself: a failed googletest check inside it would not reach the parent's
// result.
TEST_P(VystupyTest, ARefusedOutputExitsWithTwoBeforeAnyWorkAndWritesNothing) {
    const Odmitnuti& o = GetParam();
    o.priprav();
    // Taken after the preparation, so that the links and folders a case plants count as the state
    // to be kept.
    const auto pred = obsahSlozky();
    auto spust = [&] {
        const Vysledek r = cli(o.argumenty);
        // The message is looked for as a part of the error text, so a case may give just its
        // telling piece. Empty standard output shows that the refusal came before any report of
        // work.
        const bool dobre = r.kod == 2 && obsahuje(r.err, o.zprava) && r.out.empty();
        if (!dobre) std::fprintf(stderr, "kód %d\nout: %s\nerr: %s\n", r.kod, r.out.c_str(), r.err.c_str());
        return dobre ? 0 : 1;
    };
    // Root passes over permission bits, so the cases about rights mean something only as an
    // ordinary user. The others also run in a child, which keeps both kinds on the same 0 or 1
    // result.
    const int r = o.jakoBezny ? wbtest::asOrdinaryUser(spust) : wbtest::inChild(spust);
    // Told apart from the 1 of a failed check, so that a missing ordinary user is not taken for a
    // wrong refusal.
    ASSERT_NE(r, wbtest::k_noOrdinaryUser);
    EXPECT_EQ(r, 0) << "expected: " << o.zprava;
    ::chmod("ro", 0755);
    // Names, link targets and contents are compared, so a leftover probe file, a truncated output
    // or a new backup would show. Modes are not recorded, which is why opening the folder again
    // just above makes no difference here.
    EXPECT_EQ(obsahSlozky(), pred);
}

// The extra arguments go after the common ones, so a test that passes its own --max-epochs gives
// the option twice. The tests count on the later value: the interrupted run below would otherwise
// stop at 2000 epochs instead of waiting for its flag.
std::vector<std::string> trenuj(std::vector<std::string> dalsi) {
    std::vector<std::string> a = {"train", "--rule", "whole", "--seed", "1", "--max-epochs", "2000"};
    a.insert(a.end(), dalsi.begin(), dalsi.end());
    return a;
}

// For cases that need nothing beyond the fixture's files.
const auto nic = [] {};
// The order matters: the file has to be created while the folder still takes new names, and the
// folder loses its write permission last. The result serves two cases, a new name in the folder
// and an existing file that may not be written.
const auto slozkaJenProCteni = [] {
    ASSERT_EQ(::mkdir("ro", 0755), 0);
    ASSERT_TRUE(wbtest::writeFile("ro/K.txt", "stary export"));
    ASSERT_EQ(::chmod("ro/K.txt", 0444), 0);
    ASSERT_EQ(::chmod("ro", 0555), 0);
};

// The cases go from outputs that meet an input, through outputs that meet each other, to rights,
// empty names and dangling links. The same file has to be recognised under another spelling,
// through a symbolic link, as a hard link, and even when it does not exist yet, as with e.csv and
// ./e.csv, where there is no file to compare and the names alone must decide. Where two outputs
// clash, the message names the log against the export and the plot against the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, VystupyTest,
    ::testing::Values(
        Odmitnuti{"ExportOverTheSet", false, nic, trenuj({"-o", "sada.txt", "sada.txt"}),
                  "Export „sada.txt“ nelze zapsat: je to tentýž soubor jako vstup „sada.txt“, který by přepsal"},
        Odmitnuti{"ExportOverTheSetByAnotherName", false, nic, trenuj({"-o", "./sada.txt", "sada.txt"}),
                  "Export „./sada.txt“ nelze zapsat: je to tentýž soubor jako vstup „sada.txt“"},
        Odmitnuti{"ExportThroughALinkToTheSet", false, [] { ASSERT_EQ(::symlink("sada.txt", "odkaz.txt"), 0); },
                  trenuj({"-o", "odkaz.txt", "sada.txt"}),
                  "Export „odkaz.txt“ nelze zapsat: je to tentýž soubor jako vstup „sada.txt“"},
        Odmitnuti{"ExportOverAHardLinkOfTheSet", false, [] { ASSERT_EQ(::link("sada.txt", "druhy.txt"), 0); },
                  trenuj({"-o", "druhy.txt", "sada.txt"}), "je to tentýž soubor jako vstup „sada.txt“"},
        Odmitnuti{"ExportOverTheInitialWeights",
                  false,
                  nic,
                  {"train", "--rule", "whole", "--max-epochs", "1", "--init-from", "K.txt", "-o", "K.txt", "sada.txt"},
                  "Export „K.txt“ nelze zapsat: je to tentýž soubor jako vstup „K.txt“"},
        Odmitnuti{"ExportOverTheValidationSet",
                  false,
                  [] { ASSERT_TRUE(wbtest::writeFile("v.txt", "")); },
                  {"train", "--max-epochs", "1", "--validate", "v.txt", "-o", "v.txt", "sada.txt"},
                  "je to tentýž soubor jako vstup „v.txt“"},
        Odmitnuti{"ExportOverTheLabels",
                  false,
                  nic,
                  {"train", "--max-epochs", "1", "--labels", "stitky.txt", "-o", "stitky.txt", "sada.txt"},
                  "je to tentýž soubor jako vstup „stitky.txt“"},
        Odmitnuti{"LogOverTheExport", false, nic, trenuj({"-o", "K.txt", "--log", "K.txt", "sada.txt"}),
                  "Záznam „K.txt“ nelze zapsat: je to tentýž soubor jako Export „K.txt“"},
        Odmitnuti{"PlotOverTheLogNeitherThereYet", false, nic,
                  trenuj({"-o", "K2.txt", "--log", "e.csv", "--plot", "./e.csv", "sada.txt"}),
                  "Graf „./e.csv“ nelze zapsat: je to tentýž soubor jako Záznam „e.csv“"},
        Odmitnuti{"PngOverTheWeights",
                  false,
                  nic,
                  {"eval", "--png", "K.txt", "K.txt", "sada.txt"},
                  "Obrázek „K.txt“ nelze zapsat: je to tentýž soubor jako vstup „K.txt“"},
        Odmitnuti{"PngOverASet",
                  false,
                  nic,
                  {"eval", "--png", "sada.txt", "K.txt", "sada.txt"},
                  "je to tentýž soubor jako vstup „sada.txt“"},
        Odmitnuti{"HeaderOverItsWeights",
                  false,
                  nic,
                  {"export", "-o", "K.txt", "K.txt"},
                  "Hlavička „K.txt“ nelze zapsat: je to tentýž soubor jako vstup „K.txt“"},
        Odmitnuti{"ExportIntoAFolderTheUserMayNotWrite", true, slozkaJenProCteni,
                  trenuj({"-o", "ro/novy.txt", "sada.txt"}),
                  "Export „ro/novy.txt“ nelze zapsat: do složky „ro“ nelze přidat soubor (přístup odepřen)"},
        Odmitnuti{"ExportOverAFileTheUserMayNotWrite", true, slozkaJenProCteni, trenuj({"-o", "ro/K.txt", "sada.txt"}),
                  "Export „ro/K.txt“ nelze zapsat: přístup odepřen"},
        Odmitnuti{"LogIntoAFolderTheUserMayNotWriteAfterAWritableExport", true,
                  [] {
                      // The export's folder is writable, so the refusal has to come from the log.
                      // As the whole folder must stay unchanged, this also proves that no export
                      // is created before the log has been checked.
                      ASSERT_EQ(::mkdir("rw", 0777), 0);
                      // The mode given to mkdir is cut by the umask (0777 under 022 becomes 0755),
                      // and the ordinary user would then have no right to write. chmod is not cut.
                      ASSERT_EQ(::chmod("rw", 0777), 0);
                      ASSERT_EQ(::mkdir("ro", 0555), 0);
                  },
                  trenuj({"-o", "rw/K.txt", "--log", "ro/e.csv", "sada.txt"}), "Záznam „ro/e.csv“ nelze zapsat"},
        Odmitnuti{"EmptyExportName", false, nic, trenuj({"-o", "", "sada.txt"}),
                  "Export „“ nelze zapsat: název souboru je prázdný"},
        Odmitnuti{"EmptyLogName", false, nic, trenuj({"-o", "K2.txt", "--log", "", "sada.txt"}),
                  "Záznam „“ nelze zapsat: název souboru je prázdný"},
        Odmitnuti{"DanglingLinkIntoAMissingFolder", false,
                  [] { ASSERT_EQ(::symlink("chybi/novy.txt", "odkaz.txt"), 0); },
                  trenuj({"-o", "odkaz.txt", "sada.txt"}),
                  "Export „odkaz.txt“ nelze zapsat: odkaz vede na „chybi/novy.txt“, složka „chybi“ neexistuje"},
        Odmitnuti{"LogAsADanglingLinkIntoAFolderTheUserMayNotWrite", true,
                  [] {
                      ASSERT_EQ(::mkdir("rw", 0777), 0);
                      ASSERT_EQ(::chmod("rw", 0777), 0);
                      ASSERT_EQ(::mkdir("ro", 0555), 0);
                      // The link itself lies in a folder that can be reached, and its target does
                      // not exist yet. What decides is the folder the target would be created in,
                      // so the message has to name ro and not the place of the link.
                      ASSERT_EQ(::symlink("ro/e.csv", "odkaz.csv"), 0);
                  },
                  trenuj({"-o", "rw/K.txt", "--log", "odkaz.csv", "sada.txt"}),
                  "Záznam „odkaz.csv“ nelze zapsat: odkaz vede na „ro/e.csv“, do složky „ro“ nelze přidat soubor"},
        Odmitnuti{"LogThroughADanglingLinkToTheExport", false, [] { ASSERT_EQ(::symlink("novy.txt", "d.txt"), 0); },
                  trenuj({"-o", "novy.txt", "--log", "d.txt", "sada.txt"}),
                  "Záznam „d.txt“ nelze zapsat: je to tentýž soubor jako Export „novy.txt“"},
        Odmitnuti{"ExportThroughAChainOfDanglingLinksToTheLog", false,
                  [] {
                      // A relative target is resolved from the folder of the link that holds it:
                      // a.txt leads to e/b.txt, and c.csv in that link means e/c.csv. The export
                      // thus ends at the very name given to the log, though no file is there yet.
                      ASSERT_EQ(::mkdir("e", 0755), 0);
                      ASSERT_EQ(::symlink("e/b.txt", "a.txt"), 0);
                      ASSERT_EQ(::symlink("c.csv", "e/b.txt"), 0);
                  },
                  trenuj({"-o", "a.txt", "--log", "e/c.csv", "sada.txt"}),
                  "Záznam „e/c.csv“ nelze zapsat: je to tentýž soubor jako Export „a.txt“"},
        Odmitnuti{"PngIntoAFolderTheUserMayNotWrite",
                  true,
                  [] { ASSERT_EQ(::mkdir("ro", 0555), 0); },
                  {"eval", "--png", "ro/e.png", "K.txt", "sada.txt"},
                  "Obrázek „ro/e.png“ nelze zapsat"}),
    [](const ::testing::TestParamInfo<Odmitnuti>& i) { return std::string(i.param.nazev); });

// Writing to a device replaces no file, so the rule that two outputs must differ does not apply to
// the log and the plot here.
TEST_F(SouboryTest, OutputsThatAreOnlyDevicesMayBeShared) {
    const Vysledek r =
        cli(trenuj({"--max-epochs", "1", "-o", "K2.txt", "--log", "/dev/null", "--plot", "/dev/null", "sada.txt"}));
    // Not compared with 0, because a run of one epoch may well end with 1, the target not reached.
    // Code 2 is the one that means a refusal or an error.
    EXPECT_NE(r.kod, 2) << r.err;
    EXPECT_TRUE(std::filesystem::exists("K2.txt"));
}

TEST_F(SouboryTest, TheHeaderIsRefusedOverTheBundledCheckSet) {
    // export checks a profile on this set unless given another.
    const std::string sada100 = WB_DATA_DIR "/handwritten-100-series.txt";
    // The command is aimed at the real bundled file, not at a copy in the test's folder, so its
    // content is kept to prove at the end that nothing touched it.
    const std::string kontrolni = readFile(sada100);
    // A file-size limit: should the check miss, the save fails and the bundled set stays whole.
    const int r = wbtest::inChild([&] {
        // Exceeding the size limit raises SIGXFSZ, which kills the process by default. Ignored, it
        // lets the write fail with an error that the command can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are zero, and an ordinary process cannot raise a hard
        // limit again, so this belongs in a child. The code 90 separates a limit that could not be
        // set from the 1 of a wrong message.
        rlimit velikost{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &velikost) != 0) return 90;
        const Vysledek v = cli({"export", "-o", sada100, "K.txt"});
        // One who may not write the bundled set is refused for that first.
        const std::string proc = ::access(sada100.c_str(), W_OK) == 0
                                     ? "je to tentýž soubor jako vstup „" + sada100 + "“"
                                     : std::string("přístup odepřen");
        const bool dobre = v.kod == 2 && obsahuje(v.err, "Hlavička „" + sada100 + "“ nelze zapsat: " + proc);
        if (!dobre) std::fprintf(stderr, "kód %d\nerr: %s\n", v.kod, v.err.c_str());
        return dobre ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(readFile(sada100), kontrolni);
}

// In a sticky folder everyone may write, a link planted by another user is
// not followed, whatever the kernel's fs.protected_symlinks says.
TEST_F(SouboryTest, ALinkAnotherUserPlantedInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    ASSERT_EQ(::mkdir("tmp", 0755), 0);
    // Set by chmod because the umask would cut the write bits from the mode given to mkdir. The
    // sticky bit and write permission for everyone together make this a shared folder.
    ASSERT_EQ(::chmod("tmp", 01777), 0);
    writeFile("obet.txt", "root");
    // An absolute path, since a relative target would be looked up from the link's own folder, as
    // tmp/obet.txt.
    const std::string obet = dir_ + "/obet.txt";
    // Planted by the ordinary user itself, so that the link is theirs.
    ASSERT_EQ(wbtest::asOrdinaryUser([&] { return ::symlink(obet.c_str(), "tmp/K.txt") == 0 ? 0 : 1; }), 0);
    // Runs as root, whom the permissions of the victim file would not stop. The refusal therefore
    // has to come from the check of who owns the link.
    const Vysledek r = cli(trenuj({"--max-epochs", "1", "-o", "tmp/K.txt", "sada.txt"}));
    EXPECT_EQ(r.kod, 2);
    EXPECT_TRUE(obsahuje(r.err,
                         "Export „tmp/K.txt“ nelze zapsat: vede přes odkaz „tmp/K.txt“ jiného uživatele ve "
                         "sdílené složce „tmp/“, a takový odkaz se nenásleduje"))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile("obet.txt"), "root");
    // The folder's owner's own link, and the caller's, are followed.
    ASSERT_EQ(::lchown("tmp/K.txt", 0, 0), 0);
    // lchown changed the owner of the link, not of its target. Link, folder and caller now all
    // belong to root, so the same command goes through and the content of obet.txt is replaced by
    // the export.
    const Vysledek vlastni = cli(trenuj({"--max-epochs", "1", "-o", "tmp/K.txt", "sada.txt"}));
    EXPECT_NE(vlastni.kod, 2) << vlastni.err;
    EXPECT_NE(readFile("obet.txt"), "root");
}

// ---- the export's backup ------------------------------------------------------------

TEST_F(SouboryTest, AnExportThatReplacesAnOlderOneKeepsItAsItsBackup) {
    // Read before the run, which replaces the file. Afterwards the old bytes must be in K.txt~ and
    // different ones in K.txt.
    const std::string stary = readFile("K.txt");
    const Vysledek r = cli(trenuj({"--max-epochs", "1", "-o", "K.txt", "sada.txt"}));
    EXPECT_NE(r.kod, 2) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile("K.txt~"), stary);
    EXPECT_NE(readFile("K.txt"), stary);
}

// The backup's name is a link to a file the caller could write. Following it would put the old
// export into that file, so the backup is given up, while the export still succeeds: the warning
// goes to stderr and the usual confirmation to stdout.
TEST_F(SouboryTest, APlantedBackupNameIsLeftAloneAndTheExportIsWrittenSayingSo) {
    writeFile("obet.txt", "tajne");
    ASSERT_EQ(::symlink("obet.txt", "K.txt~"), 0);
    const std::string stary = readFile("K.txt");
    const Vysledek r = cli(trenuj({"--max-epochs", "1", "-o", "K.txt", "sada.txt"}));
    EXPECT_NE(r.kod, 2) << r.err;
    EXPECT_EQ(readFile("obet.txt"), "tajne");
    EXPECT_NE(readFile("K.txt"), stary);
    EXPECT_TRUE(obsahuje(r.err,
                         "nettrain-cli train: Záloha „K.txt~“ se nezapsala: je to odkaz, a odkaz se "
                         "nepřepisuje. Soubor „K.txt“ je uložen bez zálohy."))
        << r.err;
    EXPECT_TRUE(obsahuje(r.out, "Export vah: K.txt")) << r.out;
}

// A backup that cannot be made is said, with its reason: a write-only
// export, a folder that takes no new file.
TEST_F(SouboryTest, AnExportWithoutItsBackupSaysWhy) {
    // Two reasons for the same outcome. Mode 0200 lets the owner write the file but not read it,
    // so there is nothing to copy from, although the folder is open. In the second case the file
    // can be read and written, but a folder with 0555 takes no new name, so the export has to go
    // into the existing file.
    const struct {
        const char* slozka;
        mode_t soubor, prava;
        const char* proc;
    } pripady[] = {
        {"w", 0200, 0777, "soubor „w/K.txt“ nejde číst"},
        {"ro", 0666, 0555, "složka nebere nový soubor"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.slozka);
        const std::string k = std::string(p.slozka) + "/K.txt";
        // Created open to its owner, because the export must be put inside first. The folder's
        // final rights are set last.
        ASSERT_EQ(::mkdir(p.slozka, 0700), 0);
        writeFile(k, readFile("K.txt"));
        ASSERT_EQ(::chmod(k.c_str(), p.soubor), 0);
        // As root, the new files belong to root, and the owner bits would not apply to the
        // ordinary user who runs the command. Handing over both the file and the folder makes the
        // modes above mean what the case intends.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(k.c_str(), wbtest::k_otherUser, wbtest::k_otherGroup), 0);
            ASSERT_EQ(::chown(p.slozka, wbtest::k_otherUser, wbtest::k_otherGroup), 0);
        }
        ASSERT_EQ(::chmod(p.slozka, p.prava), 0);
        const std::string ceka =
            "Záloha „" + k + "~“ se nezapsala: " + p.proc + ". Soubor „" + k + "“ je uložen bez zálohy.";
        const int r = wbtest::asOrdinaryUser([&] {
            const Vysledek v = cli(trenuj({"--max-epochs", "1", "-o", k, "sada.txt"}));
            const bool dobre = v.kod != 2 && obsahuje(v.err, ceka);
            if (!dobre) std::fprintf(stderr, "kód %d\nerr: %s\n", v.kod, v.err.c_str());
            return dobre ? 0 : 1;
        });
        ASSERT_NE(r, wbtest::k_noOrdinaryUser);
        EXPECT_EQ(r, 0) << ceka;
        // The rights are opened again before the result is read: without root, this process could
        // not read a file of mode 0200, nor could the folder be emptied afterwards.
        ASSERT_EQ(::chmod(p.slozka, 0755), 0);
        ASSERT_EQ(::chmod(k.c_str(), 0644), 0);
        // The source K.txt in the test's folder was never an output here, so it still holds the
        // old content to compare with.
        EXPECT_NE(readFile(k), readFile("K.txt")) << "the export was not written";
    }
}

// ---- the small ones -----------------------------------------------------------------

TEST_F(SouboryTest, EmptyLinesAtTheEndOfASetAreNotReadAndInfoSaysSo) {
    // A line takes 90 bytes with its line end, so this is 1800 bytes and exactly 20 lines, the
    // last one already ended. Whatever is added after it forms empty lines.
    const std::string dvacet = readFile(k_vzory).substr(0, 20 * 90);
    for (const char* konec : {"\r\n", "\r\n\r\n\r\n", "\n\n"}) {
        SCOPED_TRACE(std::to_string(std::string(konec).size()) + " bytes at the end");
        writeFile("s.txt", dvacet + konec);
        const Vysledek t = cli(trenuj({"--max-epochs", "1", "-o", "K2.txt", "s.txt"}));
        EXPECT_NE(t.kod, 2) << t.err;
        const Vysledek e = cli({"eval", "K.txt", "s.txt"});
        EXPECT_EQ(e.kod, 0) << e.err;
        EXPECT_TRUE(obsahuje(e.out, "s.txt: 20 obrázků")) << e.out;
        const Vysledek i = cli({"info", "s.txt"});
        EXPECT_EQ(i.kod, 0) << i.err;
        EXPECT_TRUE(obsahuje(i.out, "Řádků: 20\n")) << i.out;
        // Each line feed in the ending closes one empty line, whether a carriage return stands
        // before it or not: the three endings give 1, 3 and 2.
        const int prazdnych = static_cast<int>(std::count(konec, konec + std::string(konec).size(), '\n'));
        EXPECT_TRUE(obsahuje(i.out, "Prázdné řádky na konci (nečtou se): " + std::to_string(prazdnych) + "\n"))
            << i.out;
    }
    // An empty line inside the set is still a bad line.
    writeFile("s.txt", dvacet.substr(0, 10 * 90) + "\r\n" + dvacet.substr(10 * 90));
    // The empty line stands after ten pictures with ten more behind it, so it cannot count as the
    // end of the set.
    EXPECT_EQ(cli({"info", "s.txt"}).kod, 2);
}

TEST_F(SouboryTest, BytesThatAreNotPrintableReachNoMessageRaw) {
    std::string radky = readFile(k_vzory).substr(0, 10 * 90);
    radky[2 * 90 + 5] = '\x1b';  // line 3: an escape sequence
    radky[4 * 90 + 0] = '\xc3';  // line 5: half a UTF-8 character
    radky[6 * 90 + 7] = '\0';    // line 7: NUL
    writeFile("s.txt", radky);
    const Vysledek t = cli(trenuj({"s.txt"}));
    const Vysledek i = cli({"info", "s.txt"});
    const Vysledek jmeno = cli({"info", "chybi\x1b]0;x\x07.txt"});
    // The bad lines are looked for where each command reports them: train refuses the set on
    // stderr, whereas info describes them in its standard output.
    for (const auto& [kde, text] :
         {std::make_pair("train", t.err), std::make_pair("info", i.out), std::make_pair("missing", jmeno.err)}) {
        SCOPED_TRACE(kde);
        for (std::size_t k = 0; k < text.size(); ++k) {
            // A plain char may be signed, and the bytes of Czech letters would then be negative
            // and fail the comparison with 0x20.
            const unsigned char c = static_cast<unsigned char>(text[k]);
            EXPECT_TRUE(c == '\n' || c >= 0x20) << int(c);
            // Only the half character was planted; the texts' own ones are whole.
            if (c == 0xc3) {
                // In UTF-8 a continuation byte has the form 10xxxxxx, which the mask 0xc0 checks.
                // The letter í, for one, is c3 ad, and 0xad & 0xc0 gives 0x80.
                EXPECT_TRUE(k + 1 < text.size() && (static_cast<unsigned char>(text[k + 1]) & 0xc0) == 0x80);
            }
        }
    }
    EXPECT_TRUE(obsahuje(t.err, "řádek 3, znak 6: „\\x1b“ není platné celé číslo")) << t.err;
    EXPECT_TRUE(obsahuje(t.err, "řádek 5, znak 1: „\\xc3“ není platné celé číslo")) << t.err;
    EXPECT_TRUE(obsahuje(t.err, "řádek 7, znak 8: „\\x00“ není platné celé číslo")) << t.err;
    EXPECT_TRUE(obsahuje(i.out, "„\\xc3“")) << i.out;
    EXPECT_TRUE(obsahuje(jmeno.err, "chybi\\x1b]0;x\\x07.txt")) << jmeno.err;
    // Printable UTF-8 stays as it is.
    const Vysledek cesky = cli({"info", "žluťoučký.txt"});
    EXPECT_TRUE(obsahuje(cesky.err, "žluťoučký.txt")) << cesky.err;
}

// A name that would retitle the terminal: every command prints it escaped,
// on standard output as on standard error.
TEST_F(SouboryTest, NamesReachTheTerminalEscaped) {
    // The name with its real control bytes, and below it the form a user should see, in which the
    // backslash, the x and the two hex digits are ordinary characters.
    const std::string jmeno = "x\x1b]0;t\x07";
    const std::string videt = "x\\x1b]0;t\\x07";
    ASSERT_NO_FATAL_FAILURE(writeFile(jmeno + ".txt", readFile(k_vzory)));
    ASSERT_NO_FATAL_FAILURE(writeFile("K" + jmeno, readFile(k_export)));
    ASSERT_EQ(::mkdir("a", 0755), 0);
    // The flag tells which stream must show the escaped name. Only verify is expected to fail with
    // 2, for want of the port, so its name appears in the error; train ends with 1 after its
    // single epoch.
    const struct {
        const char* co;
        std::vector<std::string> argumenty;
        int kod;
        bool naErr;
    } pripady[] = {
        {"eval's set", {"eval", "K.txt", jmeno + ".txt"}, 0, false},
        {"eval's picture", {"eval", "--png", jmeno + ".png", "K.txt", "sada.txt"}, 0, false},
        {"train's export", trenuj({"--max-epochs", "1", "-o", "E" + jmeno, "--log", "L" + jmeno, "sada.txt"}), 1,
         false},
        {"export's header", {"export", "K.txt", "-o", "H" + jmeno + ".h", "--check", jmeno + ".txt"}, 0, false},
        {"export's library", {"export", "K.txt", "--arduino", "a/" + jmeno}, 0, false},
        {"verify's port", {"verify", "--port", "/dev/" + jmeno, "K" + jmeno, "sada.txt"}, 2, true},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.co);
        const Vysledek v = cli(p.argumenty);
        EXPECT_EQ(v.kod, p.kod) << v.err;
        // Both streams are checked in full, whichever of them carries the name. Line feeds are the
        // one control character allowed.
        for (const std::string& text : {v.out, v.err})
            for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
        EXPECT_TRUE(obsahuje(p.naErr ? v.err : v.out, videt)) << v.out << v.err;
    }
}

// verify finds that the port is not there before it reads any set, which
// may be big (or, here, missing).
TEST_F(SouboryTest, VerifyOpensThePortBeforeItReadsTheSets) {
    // Both the port and the set are missing, so the error shows which was tried first. The exact
    // comparison below leaves no room for a message about chybi.txt.
    const Vysledek v = cli({"verify", "--port", "/dev/zadny-port", "K.txt", "chybi.txt"});
    EXPECT_EQ(v.kod, 2);
    EXPECT_EQ(v.err,
              "nettrain-cli verify: /dev/zadny-port: port nelze otevřít (neexistuje, je obsazen, nebo to není sériový "
              "port s 9600 Bd, 8N1)\n");
}

TEST_F(SouboryTest, SystemErrorsAreInCzech) {
    ASSERT_EQ(::mkdir("slozka", 0755), 0);
    // Opening a named pipe for reading normally waits for a writer, and none comes here. The
    // command must find out what it is without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo("roura", 0644), 0);
    const struct {
        std::vector<std::string> argumenty;
        std::string zprava;
    } pripady[] = {
        {{"info", "chybi.txt"}, "chybi.txt“ nelze číst: soubor nebo složka neexistuje"},
        {{"info", "slozka"}, "slozka“ nelze číst: je to složka"},
        {{"info", "roura"}, "roura“ nelze číst: není to obyčejný soubor"},
        {{"eval", "chybi.txt", "sada.txt"}, "chybi.txt“ nelze číst: soubor nebo složka neexistuje"},
        {{"info", "--labels", "slozka", "sada.txt"}, "slozka“ nelze číst: je to složka"},
        // The name is the one the file layer tried, whatever it holds.
        {{"info", "x\". y.txt"}, "/x\". y.txt“ nelze číst: soubor nebo složka neexistuje"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.argumenty[1]);
        const Vysledek r = cli(p.argumenty);
        EXPECT_EQ(r.kod, 2);
        EXPECT_TRUE(obsahuje(r.err, p.zprava)) << r.err;
        // An English system message would typically contain this word, so its absence shows that
        // no untranslated text was added to the Czech one.
        EXPECT_FALSE(obsahuje(r.err, "Cannot")) << r.err;
    }
}

TEST_F(SouboryTest, AnInterruptedRunSaysItWasInterrupted) {
    // One start with a target it cannot reach: interrupted, it is not "done".
    std::atomic<bool> preruseni{false};
    // Stands in for the signal: the command runs on the test's own thread while this one sets the
    // flag after 300 ms. The limit of 100000000 epochs keeps the training going well past that
    // moment.
    std::thread ctrlC([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        preruseni.store(true);
    });
    const Vysledek r =
        cli(trenuj({"--target", "0", "--max-epochs", "100000000", "-o", "K2.txt", "sada.txt"}), &preruseni);
    // Joined before the results are checked: destroying a thread that can still be joined ends the
    // whole program, and this one refers to the local flag.
    ctrlC.join();
    EXPECT_EQ(r.kod, k_preruseno) << r.err;
    EXPECT_TRUE(obsahuje(r.out, "Přerušeno (Ctrl-C): dokončeno 0 z 1 startu, přerušeno 1; ukládám nejlepší dosud."))
        << r.out;
    EXPECT_TRUE(obsahuje(r.out, "přerušen")) << r.out;
}

// ---- sets in any order --------------------------------------------------------------

class StitkyTest : public SouboryTest {
protected:
    // sada.txt shuffled into zamichana.txt, its digits into zamichane_stitky.txt.
    void SetUp() override {
        SouboryTest::SetUp();
        std::vector<int> poradi(100);
        std::iota(poradi.begin(), poradi.end(), 0);
        // The generator has a fixed seed, so repeated runs of the same build shuffle alike and a
        // failure can be repeated.
        std::shuffle(poradi.begin(), poradi.end(), std::mt19937(5));
        const std::string vse = readFile("sada.txt");
        std::string sada, stitky;
        for (int i : poradi) {
            // Line i goes over whole, with its line end, and its digit is the one its old position
            // gave: i = 37 copies 90 bytes from offset 3330 and writes the label 7. Both strings
            // grow in the same loop, which keeps each picture and its label on the same line
            // number.
            sada += vse.substr(static_cast<std::size_t>(i) * 90, 90);
            stitky += std::to_string(i % 10) + "\r\n";
        }
        writeFile("zamichana.txt", sada);
        // The additional line end leaves an empty line at the end of the labels, so the tests that
        // use them also need such a line to be accepted.
        writeFile("zamichane_stitky.txt", stitky + "\r\n");
    }
};

TEST_F(StitkyTest, AShuffledSetWithItsLabelsScoresAsTheSetInSeries) {
    // Three runs on the same pictures: in series, shuffled with the labels, and shuffled without
    // them. The first two have to agree and the third has to differ.
    const Vysledek radou = cli({"eval", "--json", "K.txt", "sada.txt"});
    const Vysledek se = cli({"eval", "--json", "--labels", "zamichane_stitky.txt", "K.txt", "zamichana.txt"});
    const Vysledek bez = cli({"eval", "--json", "K.txt", "zamichana.txt"});
    ASSERT_EQ(radou.kod, 0) << radou.err;
    ASSERT_EQ(se.kod, 0) << se.err;
    // Cuts the text from the quoted key to the next comma, so key and value are compared together.
    // Without a comma the length is huge and substr stops at the end of the text; a missing key
    // gives an empty string.
    auto pole = [](const std::string& json, const std::string& klic) {
        const std::size_t od = json.find("\"" + klic + "\": ");
        return od == std::string::npos ? std::string() : json.substr(od, json.find(',', od) - od);
    };
    for (const char* klic : {"correct", "wrong", "ambiguous", "none"})
        EXPECT_EQ(pole(se.out, klic), pole(radou.out, klic)) << klic;
    // The confusion matrix is the same: every picture was scored as its own digit.
    const auto matice = [](const std::string& json) { return json.substr(json.find("\"confusion\"")); };
    // The cut goes from the matrix up to the list of misses, which is left out of the comparison.
    EXPECT_EQ(matice(se.out).substr(0, matice(se.out).find("\"misses\"")),
              matice(radou.out).substr(0, matice(radou.out).find("\"misses\"")));
    // Proves that the labels matter: if the shuffled set scored the same without them, the
    // equalities above would show nothing.
    EXPECT_NE(pole(bez.out, "correct"), pole(radou.out, "correct")) << "the shuffle changed nothing";
}

// A bad label line is quoted by its first 80 characters, however long it
// is; a byte order mark, which no terminal shows, is named.
TEST_F(StitkyTest, ABadLabelIsQuotedShortAndAByteOrderMarkIsNamed) {
    // Builds 100 labels, one for each picture, with the seventh line (i == 6) and, if given, the
    // first replaced. The other lines are valid, so the planted one is the only reason for a
    // refusal.
    auto stitky = [](const std::string& sedmy, const std::string& prvni = "0") {
        std::string s = prvni + "\n";
        for (int i = 1; i < 100; ++i) s += (i == 6 ? sedmy : std::to_string(i % 10)) + "\n";
        return s;
    };
    std::string ceskych80;
    for (int i = 0; i < 80; ++i) ceskych80 += "ž";
    // The quote is limited by characters and the size is told in bytes: 82 two-byte letters are
    // cut to 80 and reported as 164 bytes. Exactly 80 characters are quoted whole, with neither
    // the ellipsis nor a size. The byte order mark stands in a literal of its own, since a hex
    // escape would otherwise take the following 0 as one more digit.
    const struct {
        const char* co;
        std::string obsah, zprava;
    } pripady[] = {
        {"a long line", stitky(std::string(1000000, '7')),
         "s.txt: řádek 7: „" + std::string(80, '7') + "…“ (řádek má 1000000 bajtů) není číslice 0 až 9\n"},
        {"a long line of two-byte characters", stitky(ceskych80 + "žž"),
         "s.txt: řádek 7: „" + ceskych80 + "…“ (řádek má 164 bajtů) není číslice 0 až 9\n"},
        {"eighty characters", stitky(std::string(80, '7')),
         "s.txt: řádek 7: „" + std::string(80, '7') + "“ není číslice 0 až 9\n"},
        {"a byte order mark",
         stitky("6",
                "\xEF\xBB\xBF"
                "0"),
         "s.txt: řádek 1: soubor začíná značkou BOM (U+FEFF), která není číslice; uložte ho bez BOM\n"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.co);
        writeFile("s.txt", p.obsah);
        const Vysledek v = cli({"eval", "--labels", "s.txt", "K.txt", "sada.txt"});
        EXPECT_EQ(v.kod, 2);
        // The whole error text is compared, so not even a piece of the million-character line may
        // appear elsewhere in it.
        EXPECT_EQ(v.err, "nettrain-cli eval: " + p.zprava);
    }
}

TEST_F(StitkyTest, TheRecipeLearnsEachLineAsItsLabelSays) {
    // The set is loaded first and the labels are then applied to it, in the same object from which
    // the training examples are made.
    Mnozina m = nactiMnozinuSouboru("zamichana.txt");
    nactiStitky(m, "zamichane_stitky.txt");
    const std::string stitky = readFile("zamichane_stitky.txt");
    const Priklady p = prikladyMnoziny(m, vsechnyRadky(m));
    ASSERT_EQ(p.cislice.size(), 100u);
    // A label takes three bytes, the digit and its two line-end characters, so the digit of line i
    // is at i * 3: the fifth one is at byte 12.
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(p.cislice[i], stitky[i * 3] - '0') << i;
    const Vysledek r = cli({"train", "--seed", "3", "--max-epochs", "2", "--starts", "1", "--validate", "none",
                            "--labels", "zamichane_stitky.txt", "-o", "K2.txt", "zamichana.txt"});
    EXPECT_EQ(r.kod, 0) << r.err;
}

TEST_F(StitkyTest, InfoSaysWhenASetDoesNotLookLikeSeries) {
    // The set in its original order is the control: it must bring no warning at all.
    const Vysledek radou = cli({"info", "sada.txt"});
    EXPECT_FALSE(obsahuje(radou.out, "Pozor")) << radou.out;
    // Shuffled without its labels: the pictures do not resemble their digits by line.
    const Vysledek bez = cli({"info", "zamichana.txt"});
    EXPECT_EQ(bez.kod, 0) << bez.err;
    EXPECT_TRUE(obsahuje(bez.out, "Pozor: nejpodobnější jiný obrázek má tutéž číslici jen u ")) << bez.out;
    EXPECT_TRUE(obsahuje(cli({"info", "--json", "zamichana.txt"}).out, "\"series\": false"));
    EXPECT_TRUE(obsahuje(cli({"info", "--json", "sada.txt"}).out, "\"series\": true"));
    // With labels given, the digits no longer come from the line numbers, so the warning is about
    // their order and the comparison of similar pictures is not reported. The counts stay at ten
    // each, as shuffling moves pictures without adding or losing one.
    const Vysledek se = cli({"info", "--labels", "zamichane_stitky.txt", "zamichana.txt"});
    EXPECT_EQ(se.kod, 0) << se.err;
    EXPECT_TRUE(obsahuje(se.out, "Pozor: číslice řádků nejdou v řadách 0 až 9")) << se.out;
    EXPECT_FALSE(obsahuje(se.out, "nejpodobnější")) << se.out;
    EXPECT_TRUE(obsahuje(se.out, "  0: 10  1: 10  2: 10")) << se.out;
    // Thirty pictures labelled 0, 1 and 2 only: counts of 10, 10, 10 and 0.
    std::string tri;
    for (int i = 0; i < 30; ++i) tri += std::to_string(i / 10) + "\n";
    writeFile("tri.txt", tri);
    writeFile("tricet.txt", readFile("sada.txt").substr(0, 30 * 90));
    const Vysledek nerovne = cli({"info", "--json", "--labels", "tri.txt", "tricet.txt"});
    EXPECT_TRUE(obsahuje(nerovne.out, "\"per_digit\": [10, 10, 10, 0, 0, 0, 0, 0, 0, 0]")) << nerovne.out;
    EXPECT_TRUE(obsahuje(nerovne.out, "\"series\": false")) << nerovne.out;
    const Vysledek text = cli({"info", "--labels", "tri.txt", "tricet.txt"});
    // The counts run from 0 to 10, a difference of ten where one is allowed. The text output has
    // to say so, while the JSON above shows the same as the ten counts and a false flag.
    EXPECT_TRUE(obsahuje(text.out, "Pozor: počty obrázků číslic se liší o víc než jeden")) << text.out;
}

}  // namespace
