/*
 * Gives the link tests a serial peer built on a pseudo-terminal, a device path that can be
 * unplugged, and ways to wait for what the window does. Bytes the window writes to the slave
 * gather in a string when the test drains the master, and bytes written to the master travel back.
 * Port events pass through a counting handler into one shared table guarded by a mutex, on which
 * tests wait. That handler has to be installed after the window is made, because a window's
 * constructor ends its use.
 */
#include "linka.h"

#include "platform/toolkit/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <termios.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

Linka::Linka() {
    if (!pty_.ok()) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return;
    }
    // Without O_NONBLOCK the read loop in prijato() would hang once the waiting bytes are used up;
    // with it, read returns -1 and the loop ends.
    fcntl(master(), F_SETFL, fcntl(master(), F_GETFL) | O_NONBLOCK);
    slave_fd_ = open(slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_fd_ < 0) ADD_FAILURE() << slave() << ": " << std::strerror(errno);
}

Linka::~Linka() { zavesit(); }

const std::string& Linka::prijato() {
    char buf[512];
    ssize_t n;
    while (master() >= 0 && (n = read(master(), buf, sizeof buf)) > 0)
        prijato_.append(buf, static_cast<std::size_t>(n));
    return prijato_;
}

void Linka::posli(const std::string& data) { ASSERT_TRUE(pty_.writeAll(data)) << std::strerror(errno); }

void Linka::zavesit() {
    pty_.hangUp();
    if (slave_fd_ >= 0) close(slave_fd_);
    // The destructor calls zavesit() again, and -1 keeps it from closing a number that may since
    // belong to another file.
    slave_fd_ = -1;
}

// tcflow acts on the terminal, not on one descriptor, so stopping output here also holds writes
// made through the port's own descriptor.
void Linka::zastav() { EXPECT_EQ(tcflow(slave_fd_, TCOOFF), 0) << std::strerror(errno); }

void Linka::pust() { EXPECT_EQ(tcflow(slave_fd_, TCOON), 0) << std::strerror(errno); }

Zasuvka::Zasuvka() : cesta_(slozka_ / "ttyMCU") {}

void Zasuvka::zapoj(const std::string& zarizeni) {
    // The link is built under a second name and renamed over the first, so cesta_ goes from the
    // old device to the new with no moment in between when it is missing. symlink fails on an
    // existing name, hence the unlink of a leftover.
    const std::string nova = cesta_ + ".nova";
    ::unlink(nova.c_str());
    ASSERT_EQ(::symlink(zarizeni.c_str(), nova.c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(::rename(nova.c_str(), cesta_.c_str()), 0) << std::strerror(errno);
}

void Zasuvka::odpoj() { ASSERT_TRUE(::unlink(cesta_.c_str()) == 0 || errno == ENOENT) << std::strerror(errno); }

namespace {

// Never destroyed: the port thread may still raise an event at exit.
struct Predane {
    std::mutex zamek;
    std::condition_variable zmena;
    std::map<std::uint32_t, int> pocty;
};
Predane& predane() {
    static Predane* p = new Predane;
    return *p;
}

void predejACitej(Tcomm_port* port, std::uint32_t udalost) {
    // Counted only after udalostPortu returns, so a waiter that sees the count knows the handler
    // has finished with that event.
    udalostPortu(port, udalost);
    Predane& p = predane();
    std::lock_guard<std::mutex> l(p.zamek);
    ++p.pocty[udalost];
    p.zmena.notify_all();
}

}  // namespace

PredaneUdalosti::PredaneUdalosti() {
    {
        Predane& p = predane();
        std::lock_guard<std::mutex> l(p.zamek);
        p.pocty.clear();
    }
    seriovyPort.set_event_handler(predejACitej);
}

PredaneUdalosti::~PredaneUdalosti() {
    serial_event_handler ted = seriovyPort.event_handler;
    // A window made in the meantime has set its own handler, which must stay.
    if (ted == predejACitej) seriovyPort.set_event_handler(udalostPortu);
}

bool PredaneUdalosti::pockej(std::uint32_t udalost, int pocet, int ms) {
    Predane& p = predane();
    std::unique_lock<std::mutex> l(p.zamek);
    // The count is checked before sleeping, so an event that came earlier satisfies the wait at
    // once; false means the time ran out.
    return p.zmena.wait_for(l, std::chrono::milliseconds(ms), [&] { return p.pocty[udalost] >= pocet; });
}

void zpracujPoslane() {
    bool probehlo = false;
    Application->Post(nullptr, [&probehlo] { probehlo = true; });
    EXPECT_TRUE(tktest::ProcessUntil([&] { return probehlo; }, 3000));
}

Pohledy::Pohledy(TForm1* okno) : pocet_(std::make_shared<int>(0)) {
    TNotifyEvent puvodni = okno->TPrijate->OnTimer;
    okno->TPrijate->OnTimer = [pocet = pocet_, puvodni](TObject* Sender) {
        ++*pocet;
        puvodni(Sender);
    };
}

std::string vysledky(TForm1* okno) { return okno->MVysledky->Lines->Text(); }

std::string textVymeny(const std::string& obrazek, const std::string& odpoved, const std::string& zprava) {
    return "Odesílám data:\r\n" + obrazek + "\r\n\r\nPříjem dat:\r\n" + odpoved + "\r\n\r\n" + zprava;
}

const char* const k_vzoryOkna[10] = {
    "0000110000011011001100010110000101000011010000100100001001000110001111000011000000000000",
    "0000000000001100000111000011010011100100000001000000010000000100000011000000100000000000",
    "0000000000111110011000110100000100000001000000010000001100001110011110000111111000000000",
    "0000000000011000011111000100010000000100000011000111111000000010000001101111110000000000",
    "0000000000000100000011000000100000010000001110000110100001111110000010000000100000000000",
    "0000000000000000000111100001000000010000000100000011110000000100000000101111111000000000",
    "0000000000001100000110000010000001110000110111001000010010001100100010000101100001110000",
    "0000000001111111000000110000001000010010000111110000010000000100000001000000110000001000",
    "0000000000001110000100100011001000100110011111000101100001000100010001000011100000000000",
    "0000000001111110110001101000011011001100011111000000010000000100000011000000100000000000",
};

TForm1* vytvorOkno() { return tktest::CreateForm<TForm1>(true); }

void zavriPort() {
    seriovyPort.close_port();
    seriovyPort.drop_unsent_block();
    // The requests a closed port leaves set for a thread that never came,
    // so the next test's port starts as a new one would.
    for (unsigned signal : {Tcomm_port::stop_request, Tcomm_port::read_request, Tcomm_port::line_event_request})
        ResetEvent(seriovyPort.signals[signal]);
}
