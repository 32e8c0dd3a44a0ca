// nettrain-cli as a program: the bundled export comes out of it byte for
// byte, starts on threads give the table of single runs, Ctrl-C writes the
// best so far, the progress line shows only on a terminal, exit codes, and a
// failing save that leaves the old file whole.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "files/CteniVah.h"
#include "tests/support/Process.h"
#include "tests/support/TempDirTest.h"

namespace {

const std::string k_cli = WB_NETTRAIN_CLI;
const std::string k_vzory = WB_DATA_DIR "/Vzory.txt";

bool obsahuje(const std::string& text, const std::string& co) { return text.find(co) != std::string::npos; }

// The table rows of the output, each as its columns (the time dropped):
// start, seed, epochs, E, result. What a terminal redrew before them goes.
std::vector<std::vector<std::string>> radkyTabulky(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    bool vTabulce = false;
    for (std::string r; std::getline(in, r);) {
        const std::size_t k = r.rfind("\033[K");
        if (k != std::string::npos) r = r.substr(k + 3);
        if (!r.empty() && r.back() == '\r') r.pop_back();
        if (obsahuje(r, "výsledek")) {
            vTabulce = true;
            continue;
        }
        if (!vTabulce) continue;
        std::istringstream slova(r);
        std::vector<std::string> s;
        for (std::string w; slova >> w;) s.push_back(w);
        if (s.size() < 6 || s[0].find_first_not_of("0123456789") != std::string::npos) break;
        s.resize(5);
        rows.push_back(s);
    }
    return rows;
}

class ProcesTest : public TempDirTest {};

TEST_F(ProcesTest, TheBundledExportComesOutOfTrainByteForByte) {
    // nettrain's rule never reaches 0 once E is below 1, so the run goes all
    // 1001 epochs and says the target was not reached.
    const wbtest::RunResult b = wbtest::run({k_cli, "train", "--rule", "whole", "--seed", "1700000000", "--target", "0",
                                             "--max-epochs", "1001", "-o", "Koeficienty.txt", k_vzory});
    EXPECT_EQ(b.status, 1) << b.err;
    EXPECT_EQ(b.err, "");
    ASSERT_EQ(readFile("Koeficienty.txt"), readFile(WB_DATA_DIR "/Koeficienty.txt"));
}

TEST_F(ProcesTest, StartsOnThreadsGiveTheTableOfSingleRuns) {
    // Two of the four reach the target within the epochs, two do not.
    const std::vector<std::string> spolecne = {"--target", "1", "--max-epochs", "1500"};
    auto train = [&](std::vector<std::string> a) {
        std::vector<std::string> argv = {k_cli, "train", "--rule", "whole"};
        argv.insert(argv.end(), spolecne.begin(), spolecne.end());
        argv.insert(argv.end(), a.begin(), a.end());
        argv.push_back(k_vzory);
        return wbtest::run(argv);
    };
    const wbtest::RunResult vice = train({"--seed", "1700000000", "--starts", "4", "--jobs", "4", "-o", "vice.txt"});
    ASSERT_NE(vice.status, 2) << vice.err;
    const auto tabulka = radkyTabulky(vice.out);
    ASSERT_EQ(tabulka.size(), 4u) << vice.out;
    std::string nejlepsi;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const wbtest::RunResult jeden =
            train({"--seed", std::to_string(1700000000 + i), "-o", "jeden" + std::to_string(i) + ".txt"});
        const auto radek = radkyTabulky(jeden.out);
        ASSERT_EQ(radek.size(), 1u) << jeden.out;
        EXPECT_EQ(tabulka[static_cast<std::size_t>(i)][0], std::to_string(i + 1));
        // Seed, epochs, E and result alike.
        for (std::size_t c = 1; c < 5; ++c) EXPECT_EQ(tabulka[static_cast<std::size_t>(i)][c], radek[0][c]);
        if (obsahuje(vice.out, "Nejlepší: start " + std::to_string(i + 1) + " "))
            nejlepsi = "jeden" + std::to_string(i) + ".txt";
    }
    ASSERT_FALSE(nejlepsi.empty()) << vice.out;
    EXPECT_EQ(readFile("vice.txt"), readFile(nejlepsi));
}

TEST_F(ProcesTest, CtrlCStopsAtEpochEndsAndWritesTheBestSoFar) {
    wbtest::RunOptions m;
    m.terminal = true;
    m.signal = SIGINT;
    // Once the progress line shows that training runs.
    m.when = [](const std::string& out) { return obsahuje(out, "prezentací/s"); };
    const wbtest::RunResult b =
        wbtest::run({k_cli, "train", "--rule", "whole", "--seed", "77", "--target", "0", "--max-epochs", "2000000000",
                     "--starts", "3", "--jobs", "3", "-o", "K.txt", k_vzory},
                    m);
    ASSERT_EQ(b.status, 130) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "Přerušeno (Ctrl-C)")) << b.out;
    const auto tabulka = radkyTabulky(b.out);
    ASSERT_FALSE(tabulka.empty()) << b.out;
    for (const auto& r : tabulka) EXPECT_EQ(r[4], "přerušen");
    // The kept network is a real epoch end of its start: a run of exactly
    // that many epochs writes the same file.
    const std::string nejlepsi = "Nejlepší: start ";
    const std::size_t i = b.out.find(nejlepsi);
    ASSERT_NE(i, std::string::npos);
    const int start = std::stoi(b.out.substr(i + nejlepsi.size()));
    const auto& r = tabulka.at(static_cast<std::size_t>(start - 1));
    const wbtest::RunResult znovu = wbtest::run({k_cli, "train", "--rule", "whole", "--seed", r[1], "--target", "0",
                                                 "--max-epochs", r[2], "-o", "znovu.txt", k_vzory});
    EXPECT_EQ(znovu.status, 1) << znovu.err;
    EXPECT_EQ(readFile("K.txt"), readFile("znovu.txt"));
}

TEST_F(ProcesTest, CtrlCEndsTheRecipeWithTheBestSoFarAndExitCode130) {
    wbtest::RunOptions m;
    m.terminal = true;
    m.signal = SIGINT;
    m.when = [](const std::string& out) { return obsahuje(out, "validace ") && obsahuje(out, "prezentací/s"); };
    const wbtest::RunResult b =
        wbtest::run({k_cli, "train", "--rule", "early", "--seed", "5", "--max-epochs", "2000000000", "--patience",
                     "2000000000", "--starts", "2", "--jobs", "2", "-o", "K.txt", k_vzory},
                    m);
    ASSERT_EQ(b.status, 130) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "Přerušeno (Ctrl-C)")) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "přerušen")) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "Export vah: K.txt")) << b.out;
    // What was kept validated: the written network is a trained one.
    EXPECT_NO_THROW(nactiVahy("K.txt"));
    EXPECT_NE(readFile("K.txt").find("wSkryt"), std::string::npos);
    // Its kept epoch is a whole one: the printed command writes it again.
    const std::string znovu = "Tato síť znovu: nettrain-cli ";
    const std::size_t i = b.out.find(znovu);
    ASSERT_NE(i, std::string::npos) << b.out;
    std::istringstream slova(b.out.substr(i + znovu.size(), b.out.find_first_of("\r\n", i) - i - znovu.size()));
    std::vector<std::string> argv = {k_cli};
    for (std::string w; slova >> w;) argv.push_back(w);
    const std::string puvodni = readFile("K.txt");
    const wbtest::RunResult z = wbtest::run(argv);
    ASSERT_EQ(z.status, 0) << z.out << z.err;
    EXPECT_EQ(readFile("K.txt"), puvodni) << b.out.substr(i);
}

// Ctrl-C during the final fit of the two-step recipe: the winning start, a
// whole network, is written instead of a fit cut short.
TEST_F(ProcesTest, CtrlCInTheFinalFitWritesTheWinningStart) {
    wbtest::RunOptions m;
    m.terminal = true;
    m.signal = SIGINT;
    // The final fit's progress line.
    m.when = [](const std::string& out) { return obsahuje(out, "Závěrečné učení · epocha "); };
    const wbtest::RunResult b = wbtest::run(
        {k_cli, "train", "--seed", "5", "--max-epochs", "8000", "--starts", "2", "--jobs", "2", "-o", "K.txt", k_vzory},
        m);
    ASSERT_EQ(b.status, 130) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "; přerušeno (Ctrl-C), ukládám vítězný start.")) << b.out;
    EXPECT_TRUE(obsahuje(b.out, "Export vah: K.txt")) << b.out;
    EXPECT_NO_THROW(nactiVahy("K.txt"));
    // A start trained on part of the set alone: no command writes that.
    EXPECT_FALSE(obsahuje(b.out, "Tato síť znovu")) << b.out;
}

// Draws of the progress line (each one ends in its speed).
int kreseb(const std::string& s) {
    int n = 0;
    for (std::size_t i = 0; (i = s.find("prezentací/s", i)) != std::string::npos; ++i) ++n;
    return n;
}

TEST_F(ProcesTest, TheProgressLineShowsOnlyOnATerminalAtMostTenTimesASecond) {
    // Two starts one after the other, long enough for a few draws on a fast
    // machine too (6,000 epochs of 30 lines took less than the first 100 ms).
    wbtest::writeFile("sada.txt", readFile(k_vzory).substr(0, 30 * 90));
    const std::vector<std::string> argv = {k_cli,      "train", "--rule",       "whole", "--seed",   "5",
                                           "--target", "0",     "--max-epochs", "40000", "--starts", "2",
                                           "--jobs",   "1",     "-o",           "K.txt", "sada.txt"};
    wbtest::RunOptions terminal;
    terminal.terminal = true;
    const auto zacatek = std::chrono::steady_clock::now();
    const wbtest::RunResult naTerminalu = wbtest::run(argv, terminal);
    const double sekund = std::chrono::duration<double>(std::chrono::steady_clock::now() - zacatek).count();
    EXPECT_EQ(naTerminalu.status, 1);
    const int n = kreseb(naTerminalu.out);
    EXPECT_GE(n, 1) << naTerminalu.out;
    EXPECT_LE(n, 10 * sekund + 1) << sekund << " s";
    EXPECT_TRUE(obsahuje(naTerminalu.out, "2 starty: běží 1, hotovo ")) << naTerminalu.out;
    EXPECT_TRUE(obsahuje(naTerminalu.out, "epocha ")) << naTerminalu.out;

    std::vector<std::string> tichy = argv;
    tichy.push_back("--quiet");
    const wbtest::RunResult bezPrubehu = wbtest::run(tichy, terminal);
    EXPECT_EQ(bezPrubehu.status, 1);
    EXPECT_EQ(kreseb(bezPrubehu.out), 0);
    EXPECT_FALSE(obsahuje(bezPrubehu.out, "\033")) << bezPrubehu.out;

    const wbtest::RunResult doRoury = wbtest::run(argv);
    EXPECT_EQ(doRoury.status, 1);
    EXPECT_EQ(doRoury.err, "");
    EXPECT_FALSE(obsahuje(doRoury.out, "\033"));
    EXPECT_EQ(radkyTabulky(doRoury.out), radkyTabulky(naTerminalu.out));
}

TEST_F(ProcesTest, ExitCodes) {
    writeFile("spatna.txt", std::string(87, '0') + "\r\n");
    const struct {
        std::vector<std::string> argumenty;
        int kod;
    } pripady[] = {
        {{"train", "--rule", "whole", "--seed", "1700000000", "-o", "a.txt", k_vzory}, 0},
        {{"train", "--rule", "whole", "--seed", "1700000000", "--max-epochs", "3", "-o", "b.txt", k_vzory}, 1},
        {{"train", "--rule", "whole", "spatna.txt"}, 2},
        {{"train", "--rule", "whole", "--bad"}, 2},
        {{"eval", "a.txt", k_vzory}, 0},
        {{"eval", "spatna.txt", k_vzory}, 2},
        {{"info", k_vzory}, 0},
        {{"info", "spatna.txt"}, 2},
        {{"--help"}, 0},
        {{}, 2},
    };
    for (const auto& p : pripady) {
        std::vector<std::string> argv = {k_cli};
        argv.insert(argv.end(), p.argumenty.begin(), p.argumenty.end());
        const wbtest::RunResult b = wbtest::run(argv);
        EXPECT_EQ(b.status, p.kod) << (p.argumenty.empty() ? "" : p.argumenty[0]) << "\n" << b.out << b.err;
    }
}

// Every command's standard output is checked to its end: a full disk or a
// closed output is exit code 2 with a message, whatever the command did.
TEST_F(ProcesTest, AStandardOutputThatCannotBeWrittenIsExitCode2) {
    const std::string eval = k_cli + " eval --json " + WB_DATA_DIR "/Koeficienty.txt " + k_vzory;
    const std::string train = k_cli + " train --rule whole --seed 1700000000 --max-epochs 3 -o K.txt " + k_vzory;
    const struct {
        std::string skript;
        const char* duvod;
    } pripady[] = {
        {eval + " > /dev/full", "na zařízení nezbývá místo"},
        {k_cli + " info " + k_vzory + " > /dev/full", "na zařízení nezbývá místo"},
        {k_cli + " --help > /dev/full", "na zařízení nezbývá místo"},
        {eval + " >&-", "je zavřený"},
        {train + " >&-", "je zavřený"},
    };
    for (const auto& p : pripady) {
        SCOPED_TRACE(p.skript);
        const wbtest::RunResult b = wbtest::run({"/bin/sh", "-c", "exec " + p.skript});
        EXPECT_EQ(b.status, 2) << b.err;
        EXPECT_EQ(b.err, std::string("nettrain-cli: standardní výstup nelze zapsat: ") + p.duvod + "\n");
    }
    // With its output closed, no file the program opened took the output's
    // place: the export holds the weights alone.
    const std::string vahy = readFile("K.txt");
    EXPECT_FALSE(vahy.empty());
    EXPECT_FALSE(obsahuje(vahy, "Pravidlo")) << vahy.substr(0, 200);
}

TEST_F(ProcesTest, AnExportThatCannotBeWrittenLeavesTheOldFileWhole) {
    writeFile("K.txt", "stary export");
    wbtest::RunOptions m;
    m.fileSizeLimit = 4096;  // the export is about 20 kB
    const wbtest::RunResult b = wbtest::run(
        {k_cli, "train", "--rule", "whole", "--seed", "1700000000", "--max-epochs", "3", "-o", "K.txt", k_vzory}, m);
    EXPECT_EQ(b.status, 2) << b.out;
    EXPECT_TRUE(obsahuje(b.err, "K.txt“ nelze vytvořit: soubor je příliš velký")) << b.err;
    EXPECT_EQ(readFile("K.txt"), "stary export");
    EXPECT_EQ(readFile("K.txt~"), "stary export");
    EXPECT_EQ(entries(), 2u);  // no temporary file left behind
}

}  // namespace
