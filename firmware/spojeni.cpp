/*
 * Sends a frame over a serial port and times the ten-byte answer. Port events enter through
 * udalost, which finds the connection in a map shared by all instances, changes its state under m_
 * and wakes vymena, waiting on zmena_. otevri has to succeed before an exchange can bring an
 * answer. Exchanges on one object must not overlap, since each clears and refills the same
 * prijato_.
 */
#include "firmware/spojeni.h"

#include <chrono>
#include <cstdlib>
#include <map>

namespace {

// The port's handler is a plain function: it finds its connection here.
std::mutex& zamekSpojeni = *new std::mutex;
std::map<Tcomm_port*, SpojeniCile*>& spojeni = *new std::map<Tcomm_port*, SpojeniCile*>;

// The steady clock keeps a change of system time from distorting the measured interval.
std::int64_t tedNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "COMn" with n from 1 to 255, as the POSIX layer takes it.
bool jeComN(const std::string& port) {
    // At most three digits get through, so atoi below cannot overflow. "COM07" and "COM256" fail
    // the last test and are then treated as paths.
    if (port.size() < 4 || port.size() > 6 || port.compare(0, 3, "COM") != 0) return false;
    for (std::size_t i = 3; i < port.size(); ++i)
        if (port[i] < '0' || port[i] > '9') return false;
    const int n = std::atoi(port.c_str() + 3);
    return n >= 1 && n <= 255 && port[3] != '0';
}

}  // namespace

SpojeniCile::SpojeniCile() {
    std::lock_guard<std::mutex> l(zamekSpojeni);
    // Registered before the handler is set, so the first event already finds its object.
    spojeni[&port_] = this;
    port_.set_event_handler(udalost);
}

SpojeniCile::~SpojeniCile() {
    if (otevreno_) port_.close_port();
    port_.set_event_handler(nullptr);
    std::lock_guard<std::mutex> l(zamekSpojeni);
    spojeni.erase(&port_);
}

void SpojeniCile::udalost(Tcomm_port* port, std::uint32_t kod) {
    SpojeniCile* s = nullptr;
    {
        std::lock_guard<std::mutex> l(zamekSpojeni);
        auto i = spojeni.find(port);
        if (i != spojeni.end()) s = i->second;
    }
    if (!s) return;
    std::unique_lock<std::mutex> l(s->m_);
    if (kod == bytes_received) {
        const std::int32_t n = port->received_length();
        for (std::int32_t i = 0; i < n; ++i) {
            s->prijato_ += static_cast<char>(port->receive_buffer()[i]);
            // Stamped only at exactly ten bytes, so surplus bytes do not move the time.
            if (s->prijato_.size() == 10) s->desatyNs_ = tedNs();
        }
        l.unlock();
        s->zmena_.notify_all();
        port->release_receive_buffer();
        return;
    }
    if (kod == block_sent) s->odeslano_ = true;
    if (kod == port_closed) s->zavreno_ = true;
    l.unlock();
    s->zmena_.notify_all();
}

std::string SpojeniCile::otevri(const std::string& port, std::int32_t baud) {
    std::string jmeno = port;
    if (jeComN(port)) {
        const char* promenna = std::getenv(port.c_str());
        // With COM3 unset or empty, "COM3" gives /dev/ttyS2.
        zarizeni_ = promenna && *promenna ? promenna : "/dev/ttyS" + std::to_string(std::atoi(port.c_str() + 3) - 1);
    } else {
        // A path reaches the POSIX layer as a COMn name standing for it.
        zarizeni_ = port;
        jmeno = "COM255";
        setenv(jmeno.c_str(), port.c_str(), 1);
    }
    const std::int32_t vysledek = port_.open_port(jmeno.c_str(), baud, parity_none, 8, false);
    if (vysledek != 0) {
        if (vysledek == 4) return zarizeni_ + ": the line cannot be set to " + std::to_string(baud) + " baud, 8N1";
        return zarizeni_ + ": cannot be opened (missing, in use, or not a serial port)";
    }
    port_.set_receive_size(1);
    otevreno_ = true;
    return "";
}

bool SpojeniCile::vymena(const std::string& ramec, std::string& odpoved, double& ms, int limitMs) {
    // One deadline covers both waits: time spent on the previous block shortens the wait for the
    // answer.
    const auto konec = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock<std::mutex> l(m_);
    // A block offered while the previous one is still being written is
    // dropped: wait for it first.
    if (!zmena_.wait_until(l, konec, [this] { return odeslano_ || zavreno_; }) || zavreno_) {
        odpoved.clear();
        return false;
    }
    prijato_.clear();
    desatyNs_ = 0;
    odeslano_ = false;
    const std::int64_t zacatek = tedNs();
    // udalost needs m_ to record events while the block is being sent.
    l.unlock();
    port_.send_block(ramec.data(), static_cast<std::int32_t>(ramec.size()));
    l.lock();
    const bool prislo =
        zmena_.wait_until(l, konec, [this] { return prijato_.size() >= 10 || zavreno_; }) && prijato_.size() >= 10;
    // After a timeout this is the partial answer, possibly empty.
    odpoved = prijato_.substr(0, 10);
    ms = prislo ? static_cast<double>(desatyNs_ - zacatek) / 1e6 : 0;
    return prislo;
}
