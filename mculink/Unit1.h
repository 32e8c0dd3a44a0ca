// mcu-link's one window: draws or copies a digit, sends its 88 pixels over
// "COM4" one byte per tick and shows what the microcontroller answers.
#pragma once

#include <array>
#include <cstdint>

#include "common/Panel.h"
#include "platform/toolkit/toolkit.h"
#include "serial/comm_port.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);
    ~TForm1() override;

    TLabel* Label12 = nullptr;
    TButton* BSend = nullptr;
    TButton* BEnd = nullptr;
    TMemo* MVysledky = nullptr;
    TButton* BSmaz = nullptr;
    TMemo* MVzory = nullptr;
    TButton* BTestCisl = nullptr;
    TUpDown* UpDown = nullptr;
    TEdit* eCisl = nullptr;
    TTimer* TSend = nullptr;
    TTimer* TKonec = nullptr;
    TTimer* TPrijate = nullptr;
    // Besides the three timers of the layout: after an unplugged board it
    // looks for "COM4" once a second.
    TTimer* TPripojit = nullptr;

    void FormCreate(TObject* Sender);
    void BSendClick(TObject* Sender);
    void BEndClick(TObject* Sender);
    void BSmazClick(TObject* Sender);
    void BTestCislClick(TObject* Sender);
    void TSendTimer(TObject* Sender);
    void TPrijateTimer(TObject* Sender);
    void TKonecTimer(TObject* Sender);
    void TPripojitTimer(TObject* Sender);
    void zobrazVzory();

    // The reaction to one port event, on the window's thread.
    void reakcePortu(std::uint32_t udalost);

    std::int32_t odesilanaData[11][8] = {};
    std::int32_t indexOdesilani = 0;
    std::array<Mrizka, 10> panelyVzoru{};
    Mrizka panelyKresby{};

private:
    // Opens "COM4" as the program starts with it; returns open_port's code.
    std::int32_t otevriPort();
    // A port thread runs: open_port succeeded and its port_closed has not
    // been handled yet.
    bool portBezi_ = false;
    // "&Konec" asked for the close; only then does port_closed end the program.
    bool konecPozadovan_ = false;
};

extern TForm1* Form1;

// The program's serial port; constructed before the application starts.
extern Tcomm_port seriovyPort;
// The first ten answer values since the last "&Odesli", and how many answer
// bytes came since then (counting on past ten).
extern std::int32_t prijataData[10];
extern std::int32_t pocetPrijatych;

// The port's event handler: hands the event over to the window's thread and
// returns at once; an event for a window already destroyed is dropped.
void udalostPortu(Tcomm_port* port, std::uint32_t udalost);
