/*
 * Draws two kinds of PNG picture and returns each as a string of bytes. For learning curves,
 * GrafUceni first scans the curves for the longest run, validation scores and drawing order, then
 * paints the panels from those shared fields, so both panels have the same epoch axis. For
 * evaluations, the sets are stacked downwards, each with a confusion matrix and tiles of the
 * missed pictures; the height is computed before the picture exists, so the height function and
 * the drawing function must follow the same layout. Two exported functions at the end pass the
 * calls on to these.
 */
#include "cli/grafy.h"

#include <algorithm>
#include <cmath>

#include "cli/vypis.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/picture.h"

namespace {

constexpr TRgb k_cerna = 0x222222, k_seda = 0x777777, k_mrizka = 0xE4E4E4, k_jemna = 0xF1F1F1;
constexpr TRgb k_paleta[] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD,
                             0x8C564B, 0xE377C2, 0x7F7F7F, 0xBCBD22, 0x17BECF};

// a mixed with white: podil 0 is white, 1 is a.
TRgb sBilou(TRgb a, double podil) {
    // Each channel moves from 255 towards its own value: 0x7F at podil 0.45 gives 255 - 128 * 0.45
    // = 197.4, rounded to 197.
    auto slozka = [&](int posun) {
        const double c = (a >> posun) & 0xFF;
        return static_cast<TRgb>(std::lround(255.0 - (255.0 - c) * podil)) << posun;
    };
    return slozka(16) | slozka(8) | slozka(0);
}

// 10^k as a label: "0,01", "1", "1000", "1E6".
std::string mocnina(int k) {
    if (k >= -4 && k <= 5) return FloatToStr(std::pow(10.0L, k));
    return "1E" + std::to_string(k);
}

// A step of 1, 2 or 5 times a power of ten giving about `kolik` ticks.
long long krok(long long rozsah, int kolik) {
    // For 300 epochs and 8 ticks the raw step is 37.5 and its power of ten 10; 10 and 20 are too
    // small, so 50 is returned. Three epochs would give 0.5, which the cast cuts to 0, hence the
    // minimum of 1 that also keeps the caller's loop moving.
    const double hruby = static_cast<double>(std::max(rozsah, 1LL)) / kolik;
    const double rad = std::pow(10.0, std::floor(std::log10(hruby)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * rad >= hruby) return std::max(1LL, static_cast<long long>(m * rad));
    return static_cast<long long>(10 * rad);
}

}  // namespace

namespace {

// The learning curves' picture: one panel of E over the epochs and, when
// some start was validated, one of its score below it on the same axis.
class GrafUceni {
public:
    // Keeps a reference to the curves, so the vector must outlive this object. An empty validation
    // list counts as none, and epoch_ starts at 1, so even empty curves leave a usable axis.
    GrafUceni(const std::vector<KrivkaGrafu>& krivky, double cil) : krivky_(krivky), cil_(cil) {
        for (const KrivkaGrafu& k : krivky) {
            sValidaci_ = sValidaci_ || (k.validace && !k.validace->empty());
            epoch_ = std::max(epoch_, k.E->size());
        }
        // The palette has ten colours; from the eleventh curve on, single curves are no longer
        // told apart by colour.
        mnoho_ = krivky.size() > std::size(k_paleta);
        // The kept start last, on top of the others.
        for (int nejlepsi = 0; nejlepsi < 2; ++nejlepsi)
            for (std::size_t i = 0; i < krivky.size(); ++i)
                if (krivky[i].nejlepsi == (nejlepsi == 1)) poradi_.push_back(i);
    }

    std::string png() {
        // The picture is 580 pixels high, or 880 with the validation panel. The legend comes last
        // because its white box must cover the grid and curves beneath it.
        TPicture p(W, sValidaci_ ? H0 + V : H0);
        panelE(p);
        if (sValidaci_) panelValidace(p);
        nadpisALegenda(p);
        return p.Png();
    }

private:
    static constexpr int W = 960, H0 = 580, V = 300, L = 84, R = 28, T = 62, B = 66;
    // The kept start's line and the others'.
    static constexpr double k_silna = 2.4, k_tenka = 0.8;
    // The plot area of the E panel is 848 by 452 pixels, with its top left corner at (84, 62).
    static constexpr int pw = W - L - R, ph = H0 - T - B;

    // Epochs count from 1: the first lies at x = 84 and the last at 932. A single epoch goes to
    // the middle, x = 508, which also avoids dividing by zero.
    double px(double e) const { return L + (epoch_ > 1 ? (e - 1) / static_cast<double>(epoch_ - 1) : 0.5) * pw; }

    TRgb barva(std::size_t i) const {
        if (!mnoho_) return k_paleta[i % std::size(k_paleta)];
        return krivky_[i].nejlepsi ? k_paleta[0] : sBilou(0x7F7F7F, 0.45);
    }

    // The epoch axis of a panel whose plot starts at y = horni and is vyska high.
    void osaEpoch(TPicture& p, int horni, int vyska) const {
        // Ticks fall on multiples of the step, for 300 epochs at 50, 100 and so on to 300. Epoch 1
        // is seldom such a multiple, so its label is added separately after the loop.
        const long long k = krok(static_cast<long long>(epoch_), 8);
        for (long long e = k; e <= static_cast<long long>(epoch_); e += k) {
            const double x = px(static_cast<double>(e));
            p.Line(x, horni, x, horni + vyska, k_mrizka);
            p.Text(x, horni + vyska + 16, celeSMezerami(e), 13, k_cerna, TPicture::alCenter);
        }
        p.Text(L, horni + vyska + 16, "1", 13, k_cerna, TPicture::alCenter);
        p.FrameRect(L, horni, pw + 1, vyska + 1, k_seda);
        p.Text(L + pw / 2.0, horni + vyska + B - 18, "epocha", 14, k_cerna, TPicture::alCenter);
    }

    void panelE(TPicture& p) const {
        double nejmensi = INFINITY, nejvetsi = 0;
        for (const KrivkaGrafu& k : krivky_)
            for (float e : *k.E) {
                // Zeros are left out of the minimum, since the bottom of the axis goes through a
                // logarithm.
                if (e > 0) nejmensi = std::min(nejmensi, static_cast<double>(e));
                nejvetsi = std::max(nejvetsi, static_cast<double>(e));
            }
        // The goal widens the range, so its dashed line always falls inside the panel.
        if (cil_ > 0) {
            nejmensi = std::min(nejmensi, cil_);
            nejvetsi = std::max(nejvetsi, cil_);
        }
        // With no positive E and no goal, both limits become 1 and the axis ends up running from 1
        // to 2.
        if (!(nejmensi < INFINITY)) nejmensi = nejvetsi > 0 ? nejvetsi : 1.0;
        if (nejvetsi <= 0) nejvetsi = 1.0;
        // The axis spans the data: from the lowest E down to a leading digit
        // (40 for 41.7) up to the highest E rounded up the same way.
        const int radDolni = static_cast<int>(std::floor(std::log10(nejmensi)));
        // The 1e-9 absorbs the rounding error of the division: a lowest value of 0.3 gives 0.3 /
        // 0.1 just under 3, and a bare floor would start the axis at 0.2.
        const double dolniHodnota = std::floor(nejmensi / std::pow(10.0, radDolni) + 1e-9) * std::pow(10.0, radDolni);
        const int radHorni = static_cast<int>(std::floor(std::log10(nejvetsi)));
        // An E of 137 gives 1.37, rounded up to 2, so the axis ends at 200. Here 1e-9 is
        // subtracted, so that an exact leading digit is not pushed to the next one.
        double horniHodnota = std::ceil(nejvetsi / std::pow(10.0, radHorni) - 1e-9) * std::pow(10.0, radHorni);
        // When all values share one exact leading digit, say 40, both ends meet; doubling the top
        // to 80 keeps the divisor in py above zero.
        if (horniHodnota <= dolniHodnota) horniHodnota = dolniHodnota * 2.0;
        const double dolni = std::log10(dolniHodnota), horni = std::log10(horniHodnota);
        // E = 0 has no logarithm; it sits on the bottom of the axis.
        auto py = [&](double E) {
            // Pixel rows grow downwards, so a higher E gives a smaller y. On an axis from 40 to
            // 200, E = 89.4 is halfway in the logarithm and lands at y = 288, the middle between
            // 62 and 514.
            const double l = E > 0 ? std::max(std::log10(E), dolni) : dolni;
            return T + ph - (l - dolni) / (horni - dolni) * ph;
        };

        // Grid: 1..9 times every power of ten in the range; labels on 1, 2
        // and 5 (every line when the range is under a decade) and on both
        // ends, none closer than 16 pixels to the one below it.
        const bool jemne = horni - dolni < 1.0;
        double posledniY = INFINITY;
        // One decade past radHorni is needed when the top rounds up to a power of ten: 950 becomes
        // 1000, which is m = 1 of the next d.
        for (int d = radDolni; d <= radHorni + 1; ++d)
            for (int m = 1; m <= 9; ++m) {
                const double hodnota = m * std::pow(10.0, d);
                // The relative tolerance keeps the lines at both ends, whose values may differ
                // from the limits in the last bits.
                if (hodnota < dolniHodnota * (1 - 1e-9) || hodnota > horniHodnota * (1 + 1e-9)) continue;
                const double y = py(hodnota);
                const bool konec = std::fabs(hodnota - dolniHodnota) <= 1e-9 * hodnota ||
                                   std::fabs(hodnota - horniHodnota) <= 1e-9 * hodnota;
                p.Line(L, y, L + pw, y, m == 1 ? k_mrizka : k_jemna);
                // The loop climbs the axis, so y keeps falling. Infinity lets the bottom label
                // through, while a top label less than 16 pixels above the last one is dropped.
                if ((jemne || konec || m == 1 || m == 2 || m == 5) && posledniY - y >= 16) {
                    p.Text(L - 8, y, m == 1 ? mocnina(d) : FloatToStr(std::pow(10.0L, d) * m), 13, k_cerna,
                           TPicture::alRight);
                    posledniY = y;
                }
            }
        osaEpoch(p, T, ph);
        p.Text(22, T + ph / 2.0, "chyba E epochy (logaritmicky)", 14, k_cerna, TPicture::alCenter, false, true);

        // Curves: at most two points per pixel column (its lowest and highest),
        // which looks the same as every point and keeps long runs cheap.
        for (std::size_t i : poradi_) {
            const std::vector<float>& E = *krivky_[i].E;
            std::vector<std::pair<double, double>> body;
            // Up to 1696 epochs, two for each of the 848 columns, every point is drawn as it is.
            if (static_cast<double>(epoch_) / pw <= 2.0) {
                for (std::size_t e = 0; e < E.size(); ++e) body.emplace_back(px(e + 1.0), py(E[e]));
            } else {
                for (std::size_t e = 0; e < E.size();) {
                    const long sloupec = std::lround(px(e + 1.0));
                    std::size_t lo = e, hi = e, f = e;
                    // f runs to the first epoch that rounds to another pixel column. The test
                    // holds for f = e, so each round takes in at least one epoch and the outer
                    // loop ends.
                    for (; f < E.size() && std::lround(px(f + 1.0)) == sloupec; ++f) {
                        if (E[f] < E[lo]) lo = f;
                        if (E[f] > E[hi]) hi = f;
                    }
                    // The two extremes are added in epoch order, so the line never runs backwards.
                    // If the column is flat, lo equals hi and the same point is added twice.
                    for (std::size_t b : {std::min(lo, hi), std::max(lo, hi)}) body.emplace_back(px(b + 1.0), py(E[b]));
                    e = f;
                }
            }
            // A run of one epoch has one point; doubling it gives the polyline a start and an end.
            if (body.size() == 1) body.push_back(body[0]);
            p.Polyline(body, barva(i), krivky_[i].nejlepsi ? k_silna : k_tenka);
        }

        if (cil_ > 0) {
            const double y = py(cil_);
            p.Line(L, y, L + pw, y, 0xC0392B, 1.6, true);
            // Below the line: the curves stay above it until they reach it.
            p.Text(L + pw - 6, y + 12, "cíl E = " + FloatToStr(cil_), 13, 0xC0392B, TPicture::alRight, true);
        }
    }

    void panelValidace(TPicture& p) const {
        // Percent recognised, from the lowest score rounded down to 10 % up
        // to the highest rounded up.
        const int vt = H0 + 10, vh = V - 10 - B;
        // The limits start reversed, so the first score replaces both. Negative entries are
        // skipped here and when drawing.
        double nejnizsi = 1.0, nejvyssi = 0.0;
        for (const KrivkaGrafu& kg : krivky_)
            if (kg.validace)
                for (float x : *kg.validace)
                    if (x >= 0) {
                        nejnizsi = std::min(nejnizsi, static_cast<double>(x));
                        nejvyssi = std::max(nejvyssi, static_cast<double>(x));
                    }
        // Scores from 0.873 to 0.968 give dno 8 and strop 10, an axis from 80 to 100 %. Capping
        // dno at 9 leaves room for one step of 10 % even when every score is 1, so vy never
        // divides by zero.
        const int dno = std::clamp(static_cast<int>(std::floor(nejnizsi * 10.0 + 1e-9)), 0, 9);
        const int strop = std::max(dno + 1, std::min(10, static_cast<int>(std::ceil(nejvyssi * 10.0 - 1e-9))));
        // On an axis from 80 to 100 %, a score of 0.9 lies 112 pixels above the bottom at 814, so
        // y = 702.
        auto vy = [&](double x) { return vt + vh - (x * 10.0 - dno) / (strop - dno) * vh; };
        for (int d = dno; d <= strop; ++d) {
            const double y = vy(d / 10.0);
            p.Line(L, y, L + pw, y, k_mrizka);
            p.Text(L - 8, y, std::to_string(d * 10) + " %", 13, k_cerna, TPicture::alRight);
        }
        osaEpoch(p, vt, vh);
        p.Text(22, vt + vh / 2.0, "validace: rozpoznáno", 14, k_cerna, TPicture::alCenter, false, true);
        for (std::size_t i : poradi_) {
            const KrivkaGrafu& kg = krivky_[i];
            if (!kg.validace) continue;
            std::vector<std::pair<double, double>> body;
            // Skipped epochs still count towards x, so the scores on either side of a gap keep
            // their place and are joined by a straight line.
            for (std::size_t e = 0; e < kg.validace->size(); ++e)
                if ((*kg.validace)[e] >= 0) body.emplace_back(px(e + 1.0), vy((*kg.validace)[e]));
            if (body.empty()) continue;
            if (body.size() == 1) body.push_back(body[0]);
            p.Polyline(body, barva(i), kg.nejlepsi ? k_silna : k_tenka);
        }
        // The epoch whose weights were written.
        for (const KrivkaGrafu& kg : krivky_) {
            // drzenaEpocha counts from 1; zero or a number past the end of the scores gets no
            // marker, which also keeps the index below in range.
            if (!kg.nejlepsi || !kg.validace || kg.drzenaEpocha <= 0 ||
                kg.drzenaEpocha > static_cast<int>(kg.validace->size()))
                continue;
            const double skore = (*kg.validace)[static_cast<std::size_t>(kg.drzenaEpocha - 1)];
            const double x = px(kg.drzenaEpocha), y = vy(skore);
            p.Line(x, vt, x, vt + vh, 0xC0392B, 1.4, true);
            // In the right half the label goes to the left of the line, so that it doesn't run out
            // of the panel.
            const bool vlevo = x > L + pw / 2.0;
            p.Text(vlevo ? x - 6 : x + 6, vt + vh - 14,
                   (kg.znovuNaVsech ? "epocha vítěze " : "uložená epocha ") + std::to_string(kg.drzenaEpocha) + ": " +
                       desetinne(100.0 * skore, 1) + " %",
                   13, 0xC0392B, vlevo ? TPicture::alRight : TPicture::alLeft, true);
            p.FillRect(x - 3, y - 3, 7, 7, 0xC0392B);
        }
    }

    void nadpisALegenda(TPicture& p) const {
        p.Text(L, 20, sValidaci_ ? "Průběh učení: chyba E a validace po epochách" : "Průběh učení: chyba E po epochách",
               18, k_cerna, TPicture::alLeft, true);
        const long long startu = static_cast<long long>(krivky_.size());
        std::string pod = std::to_string(startu) + " " + tvar(startu, "start", "starty", "startů");
        // With a single start there is nothing to compare, so the best one is not named.
        for (const KrivkaGrafu& kg : krivky_)
            if (kg.nejlepsi && krivky_.size() > 1)
                pod += "; nejlepší: start " + std::to_string(kg.start) +
                       (kg.maSeed ? " (seed " + std::to_string(kg.seed) + ")" : "") +
                       (kg.znovuNaVsech ? ", zapsán po závěrečném učení na všech řádcích" : "");
        p.Text(L, 42, pod, 13, k_seda);
        std::vector<std::pair<std::string, TRgb>> legenda;
        if (!mnoho_) {
            for (std::size_t i = 0; i < krivky_.size(); ++i)
                legenda.emplace_back("start " + std::to_string(krivky_[i].start) +
                                         (krivky_[i].maSeed ? " (" + std::to_string(krivky_[i].seed) + ")" : "") +
                                         (krivky_[i].nejlepsi && krivky_.size() > 1 ? " ★" : ""),
                                     barva(i));
        } else {
            // With more than ten curves the legend shrinks to the kept start and one shared grey
            // entry, matching the colours barva gives.
            for (std::size_t i = 0; i < krivky_.size(); ++i)
                if (krivky_[i].nejlepsi)
                    legenda.emplace_back("nejlepší: start " + std::to_string(krivky_[i].start), barva(i));
            legenda.emplace_back("ostatní starty", sBilou(0x7F7F7F, 0.45));
        }
        int sirka = 0;
        for (const auto& l : legenda) sirka = std::max(sirka, p.TextWidth(l.first, 12));
        // The box is as wide as the longest label plus 44 pixels for the line sample and margins,
        // and always ends 6 pixels short of the plot's right edge.
        const int lx = L + pw - sirka - 44, ly = T + 10;
        const int lh = static_cast<int>(legenda.size()) * 18 + 8;
        p.FillRect(lx - 6, ly - 4, sirka + 44, lh, 0xFFFFFF);
        p.FrameRect(lx - 6, ly - 4, sirka + 44, lh, k_mrizka);
        for (std::size_t i = 0; i < legenda.size(); ++i) {
            const double y = ly + 9 + 18.0 * i;
            p.Line(lx, y, lx + 22, y, legenda[i].second, 2.4);
            p.Text(lx + 28, y, legenda[i].first, 12, k_cerna);
        }
    }

    const std::vector<KrivkaGrafu>& krivky_;
    double cil_;
    bool sValidaci_ = false, mnoho_ = false;
    std::size_t epoch_ = 1;
    std::vector<std::size_t> poradi_;
};

}  // namespace

std::string grafUceni(const std::vector<KrivkaGrafu>& krivky, double cil) { return GrafUceni(krivky, cil).png(); }

namespace {

constexpr int k_bunkaW = 46, k_bunkaH = 30, k_mapaL = 92, k_mapaT = 96;
constexpr int k_dlazdiceW = 64, k_dlazdiceH = 86, k_nejviceMinutych = 160;

// Adds up the same distances nakresliSadu uses, so a change of layout there must be repeated here
// or the sets would overlap or be cut off. Without misses a set takes 450 pixels; 20 misses in 10
// columns add 26 + 2 * 86 and make it 648.
int vyskaSady(const HodnoceniMnoziny& h, int sloupcuDlazdic) {
    int v = k_mapaT + 10 * k_bunkaH + 30;
    const int minutych = std::min<int>(static_cast<int>(h.minuti.size()), k_nejviceMinutych);
    // The division rounds up: 21 tiles in 10 columns need 3 rows.
    if (minutych > 0) v += 26 + (minutych + sloupcuDlazdic - 1) / sloupcuDlazdic * k_dlazdiceH;
    if (static_cast<int>(h.minuti.size()) > k_nejviceMinutych) v += 22;
    return v + 24;
}

std::string nazevOdpovedi(int sloupec) {
    // Columns other than the two special ones are the digits themselves.
    return sloupec == k_sloupecVice ? "více" : sloupec == k_sloupecZadna ? "žádná" : std::to_string(sloupec);
}

void nakresliSadu(TPicture& p, const HodnoceniMnoziny& h, int y0, int W, int sloupcuDlazdic) {
    p.Text(16, y0 + 20, h.soubor, 17, k_cerna, TPicture::alLeft, true);
    p.Text(16, y0 + 42,
           "správně " + std::to_string(h.spravne) + " z " + std::to_string(h.obrazku) + " (" +
               desetinne(100.0 * h.presnost(), 1) + " %), špatně " + std::to_string(h.spatne) + ", více číslic " +
               std::to_string(h.vice) + ", žádná " + std::to_string(h.zadna),
           13, k_seda);
    const int mx = k_mapaL, my = y0 + k_mapaT;
    p.Text(mx + k_sloupcu * k_bunkaW / 2.0, my - 26, "odpověď sítě", 13, k_cerna, TPicture::alCenter);
    p.Text(28, my + 5 * k_bunkaH, "číslice obrázku", 13, k_cerna, TPicture::alCenter, false, true);
    for (int c = 0; c < k_sloupcu; ++c)
        p.Text(mx + c * k_bunkaW + k_bunkaW / 2.0, my - 9, nazevOdpovedi(c), 12, k_cerna, TPicture::alCenter, c >= 10);
    for (int r = 0; r < 10; ++r) {
        int radek = 0;
        // The row total is the number of pictures of digit r, against which the cells of the row
        // are shaded.
        for (int c = 0; c < k_sloupcu; ++c) radek += h.matice[r][c];
        p.Text(mx - 12, my + r * k_bunkaH + k_bunkaH / 2.0, std::to_string(r), 13, k_cerna, TPicture::alRight, true);
        for (int c = 0; c < k_sloupcu; ++c) {
            const int n = h.matice[r][c];
            const int x = mx + c * k_bunkaW, y = my + r * k_bunkaH;
            // Right answers in blue, every kind of miss in red; one miss
            // already shows.
            const double podil = radek ? static_cast<double>(n) / radek : 0.0;
            // A filled cell starts at 0.18, so one miss in 100 pictures gets about 0.19 instead of
            // a nearly white 0.01. Empty cells stay white, and an empty row never divides by zero.
            const double sytost = n ? 0.18 + 0.82 * podil : 0.0;
            const TRgb b = sBilou(c == r ? 0x1F5FA8 : 0xC0392B, sytost);
            p.FillRect(x, y, k_bunkaW, k_bunkaH, b);
            p.FrameRect(x, y, k_bunkaW + 1, k_bunkaH + 1, 0xFFFFFF);
            // Zeros are not printed. The number turns white once the cell holds more than about 45
            // % of its row, where dark text would be hard to read.
            if (n)
                p.Text(x + k_bunkaW / 2.0, y + k_bunkaH / 2.0, std::to_string(n), 13,
                       sytost > 0.55 ? 0xFFFFFF : k_cerna, TPicture::alCenter);
        }
    }
    // Drawn after the cells, whose white outlines reach one pixel past the right and bottom edges
    // and would cover it.
    p.FrameRect(mx - 1, my - 1, k_sloupcu * k_bunkaW + 2, 10 * k_bunkaH + 2, k_seda);

    int y = my + 10 * k_bunkaH + 30;
    if (h.minuti.empty()) return;
    p.Text(16, y + 4, "Nerozpoznané obrázky: řádek, číslice → odpověď", 13, k_cerna, TPicture::alLeft, true);
    y += 26;
    const int pocet = std::min<int>(static_cast<int>(h.minuti.size()), k_nejviceMinutych);
    // Splits the width left over by the tiles evenly: 10 columns in 720 pixels leave a margin of
    // 40 on each side.
    const int okraj = (W - sloupcuDlazdic * k_dlazdiceW) / 2;
    for (int i = 0; i < pocet; ++i) {
        const Minuti& m = h.minuti[static_cast<std::size_t>(i)];
        // Tiles fill row by row: in 10 columns, tile 23 goes to column 3 of row 2, both counted
        // from 0.
        const int x = okraj + (i % sloupcuDlazdic) * k_dlazdiceW, yy = y + (i / sloupcuDlazdic) * k_dlazdiceH;
        const int px = 4, ox = x + (k_dlazdiceW - 8 * px) / 2, oy = yy + 2;
        p.FillRect(ox - 1, oy - 1, 8 * px + 2, 11 * px + 2, 0xBBBBBB);
        // The 88 inputs are stored row after row, 8 to a row: input 87 is column 7 of row 10, the
        // bottom right corner.
        for (int k = 0; k < k_neur_vstup; ++k)
            p.FillRect(ox + (k % 8) * px, oy + (k / 8) * px, px, px, m.cerny(k) ? 0x111111 : 0xFFFFFF);
        p.Text(x + k_dlazdiceW / 2.0, oy + 11 * px + 12, "ř. " + std::to_string(m.radek), 11, k_seda,
               TPicture::alCenter);
        p.Text(x + k_dlazdiceW / 2.0, oy + 11 * px + 27, std::to_string(m.cislice) + " → " + nazevOdpovedi(m.odpoved),
               12, 0xC0392B, TPicture::alCenter, true);
    }
    if (static_cast<int>(h.minuti.size()) > pocet) {
        // Steps over the rows of tiles already drawn, rounded up as in vyskaSady, which reserves
        // 22 pixels for this line.
        const int yy = y + (pocet + sloupcuDlazdic - 1) / sloupcuDlazdic * k_dlazdiceH + 8;
        p.Text(16, yy,
               "… a dalších " + std::to_string(h.minuti.size() - static_cast<std::size_t>(pocet)) +
                   " (všechny vypíše nettrain-cli eval)",
               12, k_seda);
    }
}

}  // namespace

std::string grafHodnoceni(const std::vector<HodnoceniMnoziny>& sady) {
    const int W = std::max(k_mapaL + k_sloupcu * k_bunkaW + 40, 720);
    // The same column count goes to the measuring and the drawing; with two different counts the
    // rows of tiles would not fit the height.
    const int sloupcuDlazdic = (W - 32) / k_dlazdiceW;
    int H = 0;
    for (const HodnoceniMnoziny& h : sady) H += vyskaSady(h, sloupcuDlazdic);
    // An empty list sums to 0, so the picture is kept at least one pixel high.
    TPicture p(W, std::max(H, 1));
    int y = 0;
    for (std::size_t i = 0; i < sady.size(); ++i) {
        if (i) p.Line(16, y, W - 16, y, k_mrizka);
        nakresliSadu(p, sady[i], y, W, sloupcuDlazdic);
        // Moves down by exactly the height summed above, so each set starts where the one before
        // it ends.
        y += vyskaSady(sady[i], sloupcuDlazdic);
    }
    return p.Png();
}

// The module's entry points, looked up by name (cli/grafy_modul.cpp).
extern "C" __attribute__((visibility("default"))) void wb_grafUceni(const std::vector<KrivkaGrafu>* krivky, double cil,
                                                                    std::string* png) {
    *png = grafUceni(*krivky, cil);
}

// C linkage fixes only the name to look up. The vector and string are still C++ types, so the
// caller must be built with the same layout of them, and both pointers must refer to live objects.
extern "C" __attribute__((visibility("default"))) void wb_grafHodnoceni(const std::vector<HodnoceniMnoziny>* sady,
                                                                        std::string* png) {
    *png = grafHodnoceni(*sady);
}
