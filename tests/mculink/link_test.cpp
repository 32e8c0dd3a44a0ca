// The link window with a scripted peer: the test drives the master side of
// the pseudo-terminal that "COM4" names.
#include <gtest/gtest.h>

#include <iconv.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "common/Panel.h"
#include "linka.h"
#include "mculink/Unit1.h"
#include "platform/toolkit/testing.h"

namespace {

const std::string k_pripojen = "COM port nalezen a připojen\r\n";
const std::string k_bily(88, '0');
// How long to wait for what must happen: a frame takes about 0.1 s, but a
// loaded machine under a sanitizer takes many times that.
constexpr int k_dlouho = 15000;

class Okno : public ::testing::Test {
protected:
    void SetUp() override {
        linka_ = std::make_unique<Linka>();
        ASSERT_FALSE(linka_->slave().empty());
        zasuvka_.zapoj(linka_->slave());
        setenv("COM4", zasuvka_.cesta().c_str(), 1);
        // The program-wide answer state starts from zero, as at program start.
        pocetPrijatych = 0;
        std::fill(std::begin(prijataData), std::end(prijataData), 0);
        okno_ = vytvorOkno();
        ASSERT_TRUE(tktest::ProcessUntil([&] { return vysledky(okno_) == k_pripojen; }, k_dlouho)) << vysledky(okno_);
    }
    void TearDown() override {
        zavriPort();
        tktest::Reset();
        linka_.reset();
        unsetenv("COM4");
    }

    // "&Odesli", then wait until the frame is on the line and the box waits
    // for the answer.
    void odesli() {
        const std::size_t pred = linka_->prijato().size();
        tktest::Click(okno_->BSend);
        ASSERT_TRUE(tktest::ProcessUntil(
            [&] {
                return linka_->prijato().size() >= pred + 88 && oknoNeposila() &&
                       vysledky(okno_).find("Příjem dat:\r\n") != std::string::npos;
            },
            k_dlouho))
            << vysledky(okno_);
    }

    // The window has stopped sending and its last byte is written: the peer
    // has had everything it will get.
    bool oknoNeposila() const { return !okno_->TSend->Enabled && !seriovyPort.write_busy; }

    // The board is unplugged: the line hangs up and its device goes.
    void odpojDesku() {
        zasuvka_.odpoj();
        linka_->zavesit();
        ASSERT_TRUE(
            tktest::ProcessUntil([&] { return vysledky(okno_).find("\r\nOdpojeno") != std::string::npos; }, k_dlouho))
            << vysledky(okno_);
    }

    // And plugged in again: a new line under the same device path.
    void zapojDesku() {
        linka_ = std::make_unique<Linka>();
        zasuvka_.zapoj(linka_->slave());
    }

    void vyberVzor(int n) {
        while (okno_->UpDown->Position < n) tktest::ClickUp(okno_->UpDown);
        while (okno_->UpDown->Position > n) tktest::ClickDown(okno_->UpDown);
        tktest::Click(okno_->BTestCisl);
    }

    bool pockejNa(const std::string& text, int ms = k_dlouho) {
        return tktest::ProcessUntil([&] { return vysledky(okno_) == text; }, ms);
    }

    Zasuvka zasuvka_;
    std::unique_ptr<Linka> linka_;
    TForm1* okno_ = nullptr;
};

bool konciNa(const std::string& text, const std::string& konec) {
    return text.size() >= konec.size() && text.compare(text.size() - konec.size(), konec.size(), konec) == 0;
}

std::string obrazek(const Mrizka& m) {
    std::string s;
    for (int v : prectiMrizku(m)) s += v == 1 ? '1' : '0';
    return s;
}

TEST_F(Okno, WindowControlsAndGridsAsLaidOut) {
    EXPECT_EQ(okno_->Caption, std::string("Program pro komunikaci s mikrokontrolérem"));
    EXPECT_EQ(okno_->ClientWidth, 824);
    EXPECT_EQ(okno_->ClientHeight, 389);
    EXPECT_EQ(okno_->Color, clBtnFace);
    EXPECT_EQ(okno_->Font->Name, std::string("Tahoma"));
    EXPECT_EQ(okno_->Font->Height, -11);
    EXPECT_EQ(okno_->Label12->Font->Height, -13);
    EXPECT_EQ(tktest::FontPixelHeight(okno_->Label12), 13);
    EXPECT_EQ(tktest::FontPixelHeight(okno_->BSend), 11);
    struct Misto {
        TControl* c;
        int left, top, width, height;
        const char* caption;
        bool sizeFixed = true;
    } mista[] = {
        {okno_->BSend, 8, 239, 75, 25, "&Odesli"},
        {okno_->BEnd, 8, 356, 75, 25, "&Konec"},
        {okno_->MVysledky, 89, 239, 592, 142, nullptr},
        {okno_->BSmaz, 8, 278, 75, 25, "Smazat"},
        {okno_->MVzory, 173, 91, 560, 142, nullptr},
        {okno_->BTestCisl, 92, 202, 75, 25, "Vložit"},
        {okno_->UpDown, 141, 175, 15, 21, nullptr},
        {okno_->eCisl, 92, 175, 49, 21, "0"},
        // Sized to its caption, which in the fallback font is wider than in Tahoma.
        {okno_->Label12, 92, 153, 62, 16, "Číslo vzoru", false},
    };
    for (const Misto& m : mista) {
        EXPECT_EQ(m.c->Left, m.left) << m.c->Name;
        EXPECT_EQ(m.c->Top, m.top) << m.c->Name;
        if (m.sizeFixed) {
            EXPECT_EQ(m.c->Width, m.width) << m.c->Name;
            EXPECT_EQ(m.c->Height, m.height) << m.c->Name;
        }
        if (m.caption) {
            EXPECT_EQ(m.c->Caption, std::string(m.caption));
        }
    }
    const TControl* poradi[] = {okno_->BSend,  okno_->BEnd,      okno_->MVysledky, okno_->BSmaz,
                                okno_->MVzory, okno_->BTestCisl, okno_->UpDown,    okno_->eCisl};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(poradi[i]->TabOrder, i);
    EXPECT_EQ(okno_->BTestCisl->Hint, std::string("Zobrazí zvolené číslo vzoru"));
    EXPECT_TRUE(okno_->BTestCisl->ShowHint);
    EXPECT_TRUE(okno_->MVysledky->ReadOnly);
    EXPECT_EQ(okno_->MVysledky->ScrollBars, ssVertical);
    EXPECT_TRUE(okno_->eCisl->ReadOnly);
    EXPECT_EQ(okno_->UpDown->Min, 0);
    EXPECT_EQ(okno_->UpDown->Max, 9);
    EXPECT_FALSE(okno_->MVzory->Visible);
    EXPECT_FALSE(tktest::IsShown(okno_->MVzory));
    ASSERT_EQ(okno_->MVzory->Lines->Count(), 10);
    for (int g = 0; g < 10; ++g) EXPECT_EQ(okno_->MVzory->Lines->Strings(g), k_vzoryOkna[g]) << g;

    for (TTimer* t : {okno_->TSend, okno_->TKonec, okno_->TPrijate}) EXPECT_FALSE(t->Enabled);
    EXPECT_EQ(okno_->TSend->Interval, 2);  // above the 1.04 ms a byte takes at 9600 baud
    EXPECT_EQ(okno_->TKonec->Interval, 100);
    EXPECT_EQ(okno_->TPrijate->Interval, 500);

    for (int g = 0; g < 10; ++g) {
        for (int r = 0; r < 11; ++r)
            for (int c = 0; c < 8; ++c) {
                const Panel* p = okno_->panelyVzoru[g][r][c];
                ASSERT_EQ(p->Left, 10 + 82 * g + 9 * c);
                ASSERT_EQ(p->Top, 10 + 9 * r);
                ASSERT_EQ(p->Tag, 0);
            }
        EXPECT_EQ(obrazek(okno_->panelyVzoru[g]), k_vzoryOkna[g]) << "preview " << g;
    }
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(okno_->panelyKresby[r][c]->Left, 10 + 9 * c);
            EXPECT_EQ(okno_->panelyKresby[r][c]->Top, 130 + 9 * r);
            EXPECT_EQ(okno_->panelyKresby[r][c]->Tag, 1);
        }
    EXPECT_EQ(obrazek(okno_->panelyKresby), k_bily);
}

TEST_F(Okno, PortOpenedAt9600With8DataBitsNoParity) {
    termios t{};
    ASSERT_EQ(tcgetattr(linka_->master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(seriovyPort.in_request.load(), 1);
    EXPECT_FALSE(seriovyPort.modem_events);
}

TEST_F(Okno, SendsTheDrawingByteForByte) {
    odesli();
    EXPECT_EQ(linka_->prijato(), k_bily) << "a blank drawing";
    EXPECT_EQ(vysledky(okno_), "Odesílám data:\r\n" + k_bily + "\r\n\r\nPříjem dat:\r\n");
    EXPECT_EQ(okno_->indexOdesilani, 0);
    EXPECT_FALSE(okno_->TSend->Enabled);

    vyberVzor(7);
    EXPECT_EQ(okno_->eCisl->Text, std::string("7"));
    EXPECT_EQ(obrazek(okno_->panelyKresby), k_vzoryOkna[7]);
    odesli();
    EXPECT_EQ(linka_->prijato(), k_bily + k_vzoryOkna[7]);
    EXPECT_EQ(okno_->MVysledky->Lines->Strings(1), k_vzoryOkna[7]);

    tktest::Click(okno_->BSmaz);
    EXPECT_EQ(obrazek(okno_->panelyKresby), k_bily);
    odesli();
    EXPECT_EQ(linka_->prijato(), k_bily + k_vzoryOkna[7] + k_bily) << "nothing after the frame";
}

// Each byte the peer takes only after several ticks: the window waits for
// the write before it sends the next byte, and the frame arrives whole.
TEST_F(Okno, APeerSlowerThanTheTicksGetsTheWholeFrame) {
    struct Pomaly {
        std::mutex zamek;
        std::string prijato;
        std::atomic<bool> konec{false};
    } pomaly;
    linka_->zastav();
    std::thread protejsek([&] {
        while (!pomaly.konec) {
            // The write waiting behind the stopped output goes, the next one
            // waits again for three ticks of TSend.
            linka_->pust();
            pollfd p{linka_->master(), POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                linka_->zastav();
                char buf[256];
                const ssize_t n = read(linka_->master(), buf, sizeof buf);
                std::lock_guard<std::mutex> l(pomaly.zamek);
                if (n > 0) pomaly.prijato.append(buf, static_cast<std::size_t>(n));
            }
            // Under test: the peer is slower than the window's ticks.
            std::this_thread::sleep_for(std::chrono::milliseconds(6));
        }
        linka_->pust();
    });
    auto prijato = [&] {
        std::lock_guard<std::mutex> l(pomaly.zamek);
        return pomaly.prijato;
    };
    vyberVzor(7);
    tktest::Click(okno_->BSend);
    const bool cely = tktest::ProcessUntil([&] { return prijato().size() >= 88 && oknoNeposila(); }, 5000);
    pomaly.konec = true;
    protejsek.join();
    EXPECT_TRUE(cely) << prijato().size() << " bytes";
    EXPECT_EQ(prijato(), k_vzoryOkna[7]);
    EXPECT_EQ(okno_->MVysledky->Lines->Strings(1), k_vzoryOkna[7]);
}

TEST_F(Okno, AnswersShowTheirMessages) {
    struct Pripad {
        const char* nazev;
        std::string bajty;
        std::string zobrazeno;
        std::string zprava;
    } pripady[] = {
        {"ten 0 bytes", "0000000000", "0000000000", "Nenalezena žádná podobnost\r\n"},
        {"only the last byte 1", "0000000001", "0000000001", "Znak byl rozpoznán jako 0\r\n"},
        {"only the first byte 1", "1000000000", "1000000000", "Znak byl rozpoznán jako 9\r\n"},
        {"bytes 2 and 8", "0010000010", "0010000010", "Číslo nebylo jednoznačně rozpoznáno\r\nMůže to být: \r\n7, 1"},
        {"a 2 is inactive", "0002000010", "0002000010", "Znak byl rozpoznán jako 1\r\n"},
        {"a non-digit is inactive and shown", "0x00000010", "0x00000010", "Znak byl rozpoznán jako 1\r\n"},
        {"a byte from 0x80 up shows as the code page has it",
         "000000\xe9"
         "010",
         "000000é010", "Znak byl rozpoznán jako 1\r\n"},
        {"a byte the code page has no character for",
         "000000\x98"
         "010",
         "000000\uFFFD"
         "010",
         "Znak byl rozpoznán jako 1\r\n"},
        {"a zero byte shows nothing",
         std::string("00\0"
                     "0000100",
                     10),
         "000000100", "Znak byl rozpoznán jako 2\r\n"},
        {"all ten active", "1111111111", "1111111111",
         "Číslo nebylo jednoznačně rozpoznáno\r\nMůže to být: \r\n9, 8, 7, 6, 5, 4, 3, 2, 1, 0"},
    };
    tktest::ExceptionCollector chyby;
    for (const Pripad& p : pripady) {
        SCOPED_TRACE(p.nazev);
        odesli();
        linka_->posli(p.bajty);
        EXPECT_TRUE(pockejNa(textVymeny(k_bily, p.zobrazeno, p.zprava))) << vysledky(okno_);
        EXPECT_FALSE(okno_->TPrijate->Enabled);
        EXPECT_EQ(pocetPrijatych, 0);
    }
    EXPECT_TRUE(chyby.Messages.empty()) << chyby.Messages.front();
}

// Every answer byte from 0x80 to 0xFF shows as the character the texts'
// code page gives it, checked against the C library's conversion.
TEST_F(Okno, AnswerBytesFrom0x80UpShowAsTheCodePageHasThem) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1250");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no windows-1250";
    std::string bajty, ocekavano;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char vstup = static_cast<char>(b), vystup[8];
        char* v = &vstup;
        char* w = vystup;
        std::size_t zbyva = 1, misto = sizeof vystup;
        const bool znak = iconv(cd, &v, &zbyva, &w, &misto) != static_cast<std::size_t>(-1);
        bajty += vstup;
        ocekavano += znak ? std::string(vystup, static_cast<std::size_t>(w - vystup)) : "\uFFFD";
    }
    iconv_close(cd);
    linka_->posli(bajty);
    EXPECT_TRUE(pockejNa(k_pripojen + ocekavano)) << vysledky(okno_);
}

// An answer that is not ten bytes long makes no message: the window keeps
// looking and shows only the bytes; the next send starts the count anew.
struct NeuplnaCase {
    const char* nazev;
    std::string odpoved;  // bytes other than ten
    std::string dalsi;    // ten bytes after the next send
    std::string zprava;   // and their message
};

void PrintTo(const NeuplnaCase& c, std::ostream* os) { *os << c.nazev; }

class OknoNeuplna : public Okno, public ::testing::WithParamInterface<NeuplnaCase> {};

TEST_P(OknoNeuplna, NoMessageUntilTheNextSendResets) {
    const NeuplnaCase& c = GetParam();
    Pohledy pohledy(okno_);
    odesli();
    const std::string cekano = "Odesílám data:\r\n" + k_bily + "\r\n\r\nPříjem dat:\r\n" + c.odpoved;
    linka_->posli(c.odpoved);
    ASSERT_TRUE(pockejNa(cekano)) << vysledky(okno_);
    const int od = pohledy.pocet();
    ASSERT_TRUE(tktest::ProcessUntil([&] { return pohledy.pocet() >= od + 2; }, k_dlouho));
    EXPECT_EQ(vysledky(okno_), cekano);
    EXPECT_TRUE(okno_->TPrijate->Enabled);
    EXPECT_EQ(pocetPrijatych, static_cast<int>(c.odpoved.size()));

    odesli();
    EXPECT_EQ(pocetPrijatych, 0);
    linka_->posli(c.dalsi);
    EXPECT_TRUE(pockejNa(textVymeny(k_bily, c.dalsi, c.zprava))) << vysledky(okno_);
}

INSTANTIATE_TEST_SUITE_P(
    Odpovedi, OknoNeuplna,
    ::testing::Values(NeuplnaCase{"FewerThanTen", "1111111", "0000000001", "Znak byl rozpoznán jako 0\r\n"},
                      NeuplnaCase{"MoreThanTen", "000000000100", "0100000000", "Znak byl rozpoznán jako 8\r\n"}),
    [](const auto& i) { return std::string(i.param.nazev); });

// TPrijate looks every 500 ms counted from the first answer byte: later
// bytes do not push the look back, even when each comes before a look is due.
TEST_F(Okno, TheAnswerIsLookedAtEvery500MsFromItsFirstByte) {
    Pohledy pohledy(okno_);
    odesli();
    const std::string odpoved = "0001000000";
    std::string ukazano = "Odesílám data:\r\n" + k_bily + "\r\n\r\nPříjem dat:\r\n";
    int pohledyPredDesatym = 0;
    for (std::size_t i = 0; i < odpoved.size(); ++i) {
        if (i > 0) tktest::ProcessFor(150);  // the peer's pace: 1.35 s in all, no gap near 500 ms
        if (i == 9) pohledyPredDesatym = pohledy.pocet();
        linka_->posli(odpoved.substr(i, 1));
        ukazano += odpoved[i];
        ASSERT_TRUE(pockejNa(ukazano)) << vysledky(okno_);
    }
    // Had each byte restarted the timer, no look would have come before the tenth.
    EXPECT_GE(pohledyPredDesatym, 1);
    EXPECT_TRUE(pockejNa(textVymeny(k_bily, odpoved, "Znak byl rozpoznán jako 6\r\n"))) << vysledky(okno_);
}

TEST_F(Okno, TenAnswersBeforeAnySendMakeAMessage) {
    linka_->posli("0000000001");
    EXPECT_TRUE(pockejNa(k_pripojen + "0000000001\r\n\r\nZnak byl rozpoznán jako 0\r\n")) << vysledky(okno_);
    EXPECT_EQ(linka_->prijato(), "");
}

TEST_F(Okno, SendAgainDuringAFrameKeepsTheOldStartAndSendsTheNewRest) {
    vyberVzor(8);
    tktest::Click(okno_->BSend);
    ASSERT_TRUE(tktest::ProcessUntil([&] { return linka_->prijato().size() >= 30; }, k_dlouho));
    tktest::Click(okno_->BSmaz);
    tktest::Click(okno_->BSend);
    ASSERT_TRUE(
        tktest::ProcessUntil([&] { return vysledky(okno_).find("Příjem dat:") != std::string::npos; }, k_dlouho));
    ASSERT_TRUE(tktest::ProcessUntil([&] { return linka_->prijato().size() >= 88 && oknoNeposila(); }, k_dlouho));

    const std::string zbytek = okno_->MVysledky->Lines->Strings(1);
    ASSERT_GE(zbytek.size(), 1u);
    const std::size_t k = 88 - zbytek.size();
    EXPECT_GE(k, 30u);
    EXPECT_EQ(zbytek, std::string(88 - k, '0'));
    EXPECT_EQ(linka_->prijato(), std::string(k_vzoryOkna[8]).substr(0, k) + std::string(88 - k, '0'));
    EXPECT_EQ(okno_->MVysledky->Lines->Strings(0), "Odesílám data:");
    EXPECT_EQ(okno_->indexOdesilani, 0);
}

TEST_F(Okno, KonecClosesThePortAndEndsTheProgram) {
    tktest::Click(okno_->BEnd);
    EXPECT_TRUE(tktest::ProcessUntil([] { return Application->Terminated.Get(); }, 2000));
    EXPECT_EQ(vysledky(okno_), k_pripojen + "\r\nOdpojování\r\nOdpojeno\r\n");
}

TEST_F(Okno, KonecDuringAFrameStopsItWhereItIs) {
    tktest::Click(okno_->BSend);
    ASSERT_TRUE(tktest::ProcessUntil([&] { return linka_->prijato().size() >= 20; }, k_dlouho));
    tktest::Click(okno_->BEnd);
    const std::int32_t stoji = okno_->indexOdesilani;
    EXPECT_GT(stoji, 0);
    EXPECT_LT(stoji, 88);
    EXPECT_FALSE(okno_->TSend->Enabled);
    EXPECT_TRUE(tktest::ProcessUntil([] { return Application->Terminated.Get(); }, 2000));
    EXPECT_EQ(okno_->indexOdesilani, stoji);
    EXPECT_EQ(vysledky(okno_), "Odesílám data:\r\n" + std::string(static_cast<std::size_t>(stoji), '0') +
                                   "\r\nOdpojování\r\nOdpojeno\r\n");
    // Nothing goes out after the stop; only the byte still in flight when the
    // port closed may be cut off on the way to the peer.
    const auto poslano = static_cast<std::size_t>(stoji);
    tktest::ProcessUntil([&] { return linka_->prijato().size() >= poslano; }, 1000);
    EXPECT_LE(linka_->prijato().size(), poslano);
    EXPECT_GE(linka_->prijato().size() + 1, poslano);
}

TEST_F(Okno, AnUnpluggedBoardLeavesTheWindowOpenLookingForItUntilKonec) {
    tktest::Click(okno_->BSend);
    ASSERT_TRUE(tktest::ProcessUntil([&] { return linka_->prijato().size() >= 40; }, k_dlouho));
    odpojDesku();
    // The frame runs on into nothing; the window stays and looks for the board.
    ASSERT_TRUE(tktest::ProcessUntil([&] { return !okno_->TSend->Enabled; }, k_dlouho));
    EXPECT_TRUE(okno_->TPripojit->Enabled);
    EXPECT_EQ(okno_->TPripojit->Interval, 1000);
    EXPECT_FALSE(okno_->TKonec->Enabled);
    EXPECT_FALSE(Application->Terminated);
    EXPECT_TRUE(konciNa(vysledky(okno_), "\r\n\r\nPříjem dat:\r\n")) << vysledky(okno_);

    // No port thread is left, yet "&Konec" ends the program at once and
    // stops looking.
    tktest::Click(okno_->BEnd);
    EXPECT_FALSE(okno_->TPripojit->Enabled);
    EXPECT_TRUE(tktest::ProcessUntil([] { return Application->Terminated.Get(); }, 500));
    EXPECT_TRUE(konciNa(vysledky(okno_), "Příjem dat:\r\n\r\nOdpojování\r\n")) << vysledky(okno_);
}

// Unplugged mid-frame and plugged in again: the window takes the board up
// as at start, and the next frame reaches it whole, with nothing before it.
TEST_F(Okno, AnUnpluggedBoardIsTakenUpAgainWhenItIsBack) {
    vyberVzor(7);
    tktest::Click(okno_->BSend);
    ASSERT_TRUE(tktest::ProcessUntil([&] { return linka_->prijato().size() >= 40; }, k_dlouho));
    odpojDesku();
    ASSERT_TRUE(tktest::ProcessUntil([&] { return !okno_->TSend->Enabled; }, k_dlouho));
    // The frame running on had a byte taken that no port thread wrote.
    EXPECT_TRUE(seriovyPort.write_busy);

    zapojDesku();
    ASSERT_TRUE(tktest::ProcessUntil([&] { return konciNa(vysledky(okno_), k_pripojen); }, k_dlouho))
        << vysledky(okno_);
    EXPECT_FALSE(okno_->TPripojit->Enabled);
    odesli();
    EXPECT_EQ(linka_->prijato(), k_vzoryOkna[7]);
    linka_->posli("0010000000");
    EXPECT_TRUE(pockejNa(textVymeny(k_vzoryOkna[7], "0010000000", "Znak byl rozpoznán jako 7\r\n"))) << vysledky(okno_);
}

TEST_F(Okno, EventsForADestroyedWindowAreDropped) {
    // One event posted and not yet handled when the window goes, and one
    // raised after it went (the port closing).
    {
        PredaneUdalosti predane;
        linka_->posli("1");
        ASSERT_TRUE(predane.pockej(bytes_received));
        delete okno_;
        zpracujPoslane();
        seriovyPort.close_port();
        ASSERT_TRUE(predane.pockej(port_closed));
        zpracujPoslane();
    }

    // Neither reaches the next window.
    okno_ = vytvorOkno();
    EXPECT_TRUE(pockejNa(k_pripojen)) << vysledky(okno_);
    zpracujPoslane();
    EXPECT_EQ(vysledky(okno_), k_pripojen);
    EXPECT_EQ(pocetPrijatych, 0);
}

// "COM4" names nothing that can be opened.
class OknoBezPortu : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("COM4", "/nonexistent/tty", 1);
        okno_ = vytvorOkno();
    }
    void TearDown() override {
        zavriPort();
        tktest::Reset();
        unsetenv("COM4");
    }
    TForm1* okno_ = nullptr;
};

TEST_F(OknoBezPortu, SaysSoAndStillSendsAndEnds) {
    tktest::ProcessFor(200);
    EXPECT_EQ(vysledky(okno_), "COM port nelze otevřít (kód 8)\r\n");

    tktest::Click(okno_->BSend);
    EXPECT_TRUE(tktest::ProcessUntil([&] { return !okno_->TSend->Enabled; }, k_dlouho));
    EXPECT_EQ(vysledky(okno_), "Odesílám data:\r\n" + k_bily + "\r\n\r\nPříjem dat:\r\n");

    tktest::Click(okno_->BEnd);
    EXPECT_TRUE(tktest::ProcessUntil([] { return Application->Terminated.Get(); }, 2000));
    EXPECT_TRUE(konciNa(vysledky(okno_), "Příjem dat:\r\n\r\nOdpojování\r\n")) << vysledky(okno_);
}

}  // namespace
