// The training driver: epochs of presentations over the training-set lines,
// run in ticks of a timer, and the trainer's half of the recognition report.
// Qt-free: the main window observes the driver and writes its controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/NeuronovaSit.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"

// The learning-rate rule applied after every epoch that does not stop training.
enum class PravidloUceni {
    CelaCast,  // nettrain: (whole part of E) * 0.01
    Umerne,    // nettrain-p: E * 0.01
};

constexpr int k_vzoruZaTik = 100;

float novyKoefUceni(PravidloUceni pravidlo, float chybaE);

enum class StavTreninku {
    Zastaveno,
    Bezi,
    PozastavenoChybou,  // a line failed to decode; "Učení" resumes after it
};

class PozorovatelTreninku {
public:
    virtual ~PozorovatelTreninku() = default;
    // The timer whose ticks call Trenink::tik.
    virtual void casovac(bool zapnout) = 0;
    // "Inicializace" and "Výpočet" must not run in the middle of training.
    virtual void povolTlacitka(bool povolit) = 0;
    // An epoch ended above the required error; the next one begins.
    virtual void epochaPokracuje(float chybaE, std::int32_t pocetEpoch) = 0;
    // An epoch ended at or below the required error; the report is already
    // in the results view.
    virtual void uceniDokonceno(float chybaE, std::int32_t pocetEpoch, TDateTime casUceni) = 0;
};

// A training set decoded once, for a caller whose set does not change while
// it trains (the command line): vstupy[i] is what a presentation of line i
// puts into vstup.
struct DekodovanaMnozina {
    std::vector<std::array<float, k_neur_vstup>> vstupy;
};

// Line `radek` into the input vector as a presentation decodes it: value k of
// the line becomes vstup[k]. A position that does not convert throws its
// EConvertError with the positions before it already stored.
void dekodujRadek(std::string_view radek, float* vstup);

class Trenink {
public:
    // mnozina is read afresh whenever it has changed (TStrings::Version), so a
    // reload of the list takes effect at the next presentation; a line is
    // decoded when a presentation first reaches it and kept until the list
    // changes. vysledky receives the report.
    Trenink(NeuronovaSit& sit, const TStrings& mnozina, TStrings& vysledky, PozorovatelTreninku& pozorovatel,
            PravidloUceni pravidlo = PravidloUceni::CelaCast);
    // The same epochs over lines decoded beforehand: the same presentations
    // in the same order, without decoding each line again.
    Trenink(NeuronovaSit& sit, const DekodovanaMnozina& mnozina, TStrings& vysledky, PozorovatelTreninku& pozorovatel,
            PravidloUceni pravidlo = PravidloUceni::CelaCast);

    // "Učení": stops a running training, otherwise starts or resumes one.
    void ucit();
    // One tick of up to k_vzoruZaTik presentations. A line that does not
    // decode leaves its EConvertError propagating with the timer off and the
    // presentations before it kept. A caller without a timer may make a tick
    // of another size: the presentations do not depend on how they are cut.
    void tik(int iteraci = k_vzoruZaTik);
    StavTreninku stav() const { return stav_; }
    PravidloUceni pravidlo() const { return pravidlo_; }

private:
    // One iteration; false when training stopped at an epoch end.
    bool krok();

    // The number of lines of the set; for mnozina_, brings the kept lines up
    // to its version.
    int pocetVzoru();
    // Line i of mnozina_ into sit_.vstup, decoded once per version.
    void nactiRadek(int i);

    NeuronovaSit& sit_;
    const TStrings* mnozina_;  // one of the two is set
    const DekodovanaMnozina* dekodovana_;
    // mnozina_'s lines as decoded: k_neur_vstup values per line (each a
    // digit), valid where dekodovano_ says so, for version verze_.
    std::uint64_t verze_ = 0;
    bool platne_ = false;
    int pocet_ = 0;
    std::vector<std::uint8_t> hodnoty_;
    std::vector<bool> dekodovano_;
    TStrings& vysledky_;
    PozorovatelTreninku& pozorovatel_;
    PravidloUceni pravidlo_;
    StavTreninku stav_ = StavTreninku::Zastaveno;
};

// The trainer's report: empties the view, shows the ten outputs thresholded at
// 0.5 (and leaves those 0/1 decisions in vystup), then the message.
void vypisVysledku(NeuronovaSit& sit, TStrings& vysledky);
