// The commands of nettrain-cli: each is one file (prikaz_*.cpp) that fills a
// Prikaz; nettrainCli() picks one by name. A new command is a new file and
// a line in the table of cli.cpp.
#pragma once

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/volby.h"
#include "files/CteniVah.h"
#include "files/mnozina.h"
#include "target/profily.h"

// Exit codes of every command.
constexpr int k_hotovo = 0;
constexpr int k_cilNedosazen = 1;  // training did not reach the target; the export is written
constexpr int k_chyba = 2;         // bad input, bad command line, a file that cannot be read or written
constexpr int k_preruseno = 130;   // Ctrl-C: the best network so far is written, as the shells count SIGINT
// verify's own names for them.
constexpr int k_nesouhlas = 1;  // some answer of the target differs from the host's
constexpr int k_bezCile = 2;    // the port cannot be opened, or the target does not answer

// Where a command writes, and what it may assume about its surroundings.
struct Konzole {
    std::ostream& out;
    std::ostream& err;
    // err is a terminal: a progress line may be drawn there.
    bool terminal = false;
    // Ctrl-C: with signaly the command that can stop cleanly catches SIGINT
    // itself; a test may hand in its own flag instead.
    bool signaly = false;
    const std::atomic<bool>* preruseni = nullptr;
};

struct Prikaz {
    const char* nazev;
    const char* souhrn;   // one line in the program's overview
    const char* pouziti;  // what follows the command's name: "[volby] SADA"
    const char* popis;    // the rest of the command's help
    std::vector<Volba> volby;
    // Throws EChybaPouziti for a command line that does not fit, an
    // Exception for bad input or a file error; returns the exit code.
    int (*spust)(const Volby& volby, Konzole& konzole);
};

extern const Prikaz prikazTrain;
extern const Prikaz prikazEval;
extern const Prikaz prikazInfo;
extern const Prikaz prikazExport;
extern const Prikaz prikazVerify;

// Loads a set for training or scoring. The lines that do not decode are
// reported to err one by one, and chybna says there were some: the command
// then fails before it writes anything. EFOpenError when it cannot be read.
Mnozina nactiPlatnouMnozinu(const std::string& soubor, Konzole& k, bool& chybna, bool dekodovat = true);

// The error of a set without a line: "SOUBOR: množina nemá žádný řádek".
Exception prazdnaMnozina(const std::string& soubor);

class ZachyceniPreruseni;
// The flag a command that can stop cleanly watches: the console's own, or
// SIGINT caught from now on while `zachyceni` lives (with signaly); nullptr
// when Ctrl-C is not caught.
const std::atomic<bool>* preruseniPrikazu(Konzole& k, std::unique_ptr<ZachyceniPreruseni>& zachyceni);

// Reports the set's bad lines to err as nactiPlatnouMnozinu does; true when
// there are some.
bool ohlasChybneRadky(const PopisMnoziny& m, Konzole& k);

// The export VAHY read back; EChybnyExport says the file is not an export of
// this network, EFOpenError that it cannot be read.
VahyExportu nactiExportVah(const std::string& soubor);

// The pictures of the sets named by operandy[od...], read a block at a
// time, their bad lines reported as ohlasChybneRadky does; false when some
// line of some set does not decode.
bool nactiPlatneMnoziny(const std::vector<std::string>& operandy, std::size_t od, Konzole& k,
                        std::vector<ObrazkyMnoziny>& mnoziny);

// The firmware profile of --profile (vychozi when it is not given);
// EChybaPouziti for any other name.
Profil profilVolby(const Volby& v, const char* vychozi);

// The message (with its line break) for a standard output the program could
// not write, errno chyba.
std::string zpravaVystupu(int chyba);

// The whole program: argumenty are the words after the program's name.
int nettrainCli(const std::vector<std::string>& argumenty, Konzole& konzole);
