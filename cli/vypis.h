// Numbers and lines as the command line shows them: the decimal mark of the
// user's locale, as the windows use it; the progress line on a terminal.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// x with `mist` decimal places and the locale's decimal mark.
std::string desetinne(double x, int mist);
// The same text for a float, made without printf where that is exact (up to
// 8 places): eval writes ten outputs of every picture it does not recognise.
std::string desetinne(float x, int mist);
// A share as "12,5 %" (one decimal place); the second form from a count of
// a whole, as 100 * cast / celek.
std::string procenta(double podil);
std::string procenta(int cast, int celek);
// "0,62 s", "1 min 05 s", "2 h 03 min".
std::string trvani(double sekund);
// The form of a Czech noun after the number n: jeden for 1, dva for 2 to 4,
// pet otherwise ("1 start", "2 starty", "5 startů").
const char* tvar(long long n, const char* jeden, const char* dva, const char* pet);
// 1234567 as "1 234 567".
std::string celeSMezerami(long long x);
// The text padded with spaces to `sirka` characters (UTF-8 counted by characters).
std::string zarovnejVlevo(const std::string& s, std::size_t sirka);
std::string zarovnejVpravo(const std::string& s, std::size_t sirka);

// What the progress line of a training shows: how many starts run and are
// done, the epochs the running ones are in, E, the held-out score and the
// speed.
struct StavTreninkuNaTerminalu {
    int startu = 1;
    int bezi = 0;  // starts running
    int hotovo = 0;
    int epochOd = 0, epochDo = 0;  // the fewest and the most epochs a running start has finished
    // One start: its last epoch's E and score. Several: the lowest last-epoch
    // E of the running ones and the best score any start reached so far.
    float E = 0.0f;
    float validace = -1.0f;  // below 0: none
    double prezentaciZaSekundu = 0.0;
    bool prerusuje = false;  // Ctrl-C was pressed
};
// "epocha 124 · E = 12,3456 · validace 93,3 % · 1,42 mil. prezentací/s" for one start,
// "8 startů: běží 4, hotovo 3 · epochy 41–57 · nejlepší validace 93,3 % · …" for
// several; empty when nothing runs.
std::string textPrubehuTreninku(const StavTreninkuNaTerminalu& s);

// One line on a terminal, redrawn in place at most ten times a second and
// removed before other output. Does nothing when off.
class RadekPrubehu {
public:
    RadekPrubehu(std::ostream& err, bool zapnuty);
    ~RadekPrubehu();
    bool zapnuty() const { return zapnuty_; }
    void ukaz(const std::string& text);
    // Removes the line (before other output on the terminal).
    void smaz();

private:
    std::ostream& err_;
    bool zapnuty_;
    bool zobrazen_ = false;
    std::chrono::steady_clock::time_point posledni_{};
};

// The text as a terminal may show it: a byte that is not part of a printable
// UTF-8 character (a control character, DEL, a C1 control, a broken or
// overlong sequence) becomes "\xNN"; a backslash stays as it is.
std::string vytisknutelne(std::string_view text);

// The text with each "{name}" of hodnoty replaced by its value. Help texts
// are const char*: the result lives as long as the program.
const char* doplnene(const char* text, const std::vector<std::pair<std::string, std::string>>& hodnoty);
