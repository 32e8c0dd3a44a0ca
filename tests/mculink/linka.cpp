#include "tests/mculink/linka.h"

#include "platform/toolkit/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Linka::Linka()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return;
    }
    slave_ = ptsname(master_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Linka::~Linka() { zavesit(); }

const std::string& Linka::prijato()
{
    char buf[512];
    ssize_t n;
    while (master_ >= 0 && (n = read(master_, buf, sizeof buf)) > 0) prijato_.append(buf, static_cast<std::size_t>(n));
    return prijato_;
}

void Linka::posli(const std::string& data)
{
    std::size_t hotovo = 0;
    while (hotovo < data.size()) {
        ssize_t n = write(master_, data.data() + hotovo, data.size() - hotovo);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        hotovo += static_cast<std::size_t>(n);
    }
}

void Linka::zavesit()
{
    if (master_ >= 0) close(master_);
    master_ = -1;
}

std::string vysledky(TForm1* okno) { return okno->MVysledky->Lines->Text(); }

std::string textVymeny(const std::string& obrazek, const std::string& odpoved, const std::string& zprava)
{
    return "Odesílám data:\r\n" + obrazek + "\r\n\r\nPříjem dat:\r\n" + odpoved + "\r\n\r\n" + zprava;
}

const char* const kVzoryOkna[10] = {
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

TForm1* vytvorOkno()
{
    return tktest::CreateForm<TForm1>(true);
}

void zavriPort()
{
    seriovyPort.close_port();
    for (unsigned signal : {Tcomm_port::stop_request, Tcomm_port::read_request, Tcomm_port::write_request,
                            Tcomm_port::line_event_request})
        ResetEvent(seriovyPort.signals[signal]);
    seriovyPort.write_busy = false;
}
