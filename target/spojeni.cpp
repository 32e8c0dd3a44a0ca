/*
 * Exchanges query lines and picture frames with a target over a serial port, and parses or prints
 * what comes back. The port's events arrive in a plain handler, which finds the connection in a
 * map, stores bytes, the tenth byte's time and the sent or closed flags under m_, then wakes
 * zmena_. The caller's methods send a block and wait on zmena_ for those fields to change. otevri
 * has to succeed first, since it opens the port and sets the baud rate behind the time limits.
 */
#include "target/spojeni.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>

namespace {

// The port's handler is a plain function: it finds its connection here.
std::mutex& zamekSpojeni = *new std::mutex;
// Allocated with new and not deleted, like its mutex, so both still exist if a connection with
// static lifetime is destroyed at exit.
std::map<Tcomm_port*, SpojeniCile*>& spojeni = *new std::map<Tcomm_port*, SpojeniCile*>;

std::int64_t tedNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "COMn" with n from 1 to 255, as the POSIX layer takes it.
bool jeComN(const std::string& port) {
    // Three to six characters would fit the prefix and digits, but at least one digit is needed;
    // the upper bound keeps atoi below at no more than 999.
    if (port.size() < 4 || port.size() > 6 || port.compare(0, 3, "COM") != 0) return false;
    for (std::size_t i = 3; i < port.size(); ++i)
        if (port[i] < '0' || port[i] > '9') return false;
    const int n = std::atoi(port.c_str() + 3);
    // A leading zero is refused, so COM01 does not become a second name for COM1; COM256 fails the
    // range.
    return n >= 1 && n <= 255 && port[3] != '0';
}

}  // namespace

SpojeniCile::SpojeniCile() {
    std::lock_guard<std::mutex> l(zamekSpojeni);
    // Entered in the map before the handler is set, so the first event already finds its
    // connection.
    spojeni[&port_] = this;
    port_.set_event_handler(udalost);
}

SpojeniCile::~SpojeniCile() {
    // The port is closed without holding zamekSpojeni, because a handler call still running may
    // need that lock to finish.
    if (otevreno_) port_.close_port();
    port_.set_event_handler(nullptr);
    std::lock_guard<std::mutex> l(zamekSpojeni);
    spojeni.erase(&port_);
}

void SpojeniCile::udalost(Tcomm_port* port, std::uint32_t kod) {
    SpojeniCile* s = nullptr;
    {
        // Released before m_ is taken, so the two locks are not held together here.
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
            // Bytes are appended one at a time, so the size passes ten exactly once even when a
            // block brings twelve; the stamp is the tenth byte's, not the last one's.
            if (s->prijato_.size() == k_znakuOdpovedi) s->desatyNs_ = tedNs();
        }
        // Only grows, so a waiter can tell that bytes came even after prijato_ was cleared.
        s->prislo_ += n;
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
    std::int32_t vysledek;
    if (jeComN(port)) {
        const char* promenna = std::getenv(port.c_str());
        // An empty variable counts as unset: COM3 then names /dev/ttyS2. This path serves the
        // messages; open_port gets the COMn name itself.
        zarizeni_ = promenna && *promenna ? promenna : "/dev/ttyS" + std::to_string(std::atoi(port.c_str() + 3) - 1);
        vysledek = port_.open_port(port.c_str(), baud, parity_none, 8, false);
    } else {
        zarizeni_ = port;
        vysledek = port_.open_device(port.c_str(), baud, parity_none, 8, false);
    }
    if (vysledek != result_ok) {
        if (vysledek == result_state_failed)
            return zarizeni_ + ": the line cannot be set to " + std::to_string(baud) + " baud, 8N1";
        return zarizeni_ + ": cannot be opened (missing, in use, or not a serial port)";
    }
    port_.set_receive_size(1);
    otevreno_ = true;
    // Set before dobaBajtu divides by it: at 9600 baud three bytes take 3.125 ms, so the quiet
    // time below is 23.125 ms.
    baud_ = baud;
    // What the line brings from before: until it has been quiet for a few
    // bytes' time (at most a second).
    const auto ticho = std::chrono::microseconds(static_cast<std::int64_t>(1000 * (20 + dobaBajtu(3))));
    const auto nejdele = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
        // A new byte ends the wait and starts a fresh quiet period; a wait that times out with the
        // count unchanged means the line is quiet.
        const std::int64_t bylo = prislo_;
        zmena_.wait_for(l, ticho, [&] { return prislo_ != bylo || zavreno_; });
        if (prislo_ == bylo || zavreno_ || std::chrono::steady_clock::now() >= nejdele) break;
    }
    prijato_.clear();
    return "";
}

// Called with l locked and returns with it locked. One deadline covers both waits: 88 characters
// at 9600 baud take 91 whole ms, so a limit of 2000 gives 2091 ms.
bool SpojeniCile::posli(std::unique_lock<std::mutex>& l, const std::string& blok, int limitMs) {
    const auto konec = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(limitMs + static_cast<int>(dobaBajtu(double(blok.size()))));
    // A block offered while the previous one is still being written is
    // dropped: wait for it first.
    if (!zmena_.wait_until(l, konec, [this] { return odeslano_ || zavreno_; }) || zavreno_) return false;
    // Cleared before sending, so a block_sent event that arrives before the lock is retaken still
    // counts. The lock is dropped around send_block to let the handler in.
    odeslano_ = false;
    l.unlock();
    port_.send_block(blok.data(), static_cast<std::int32_t>(blok.size()));
    l.lock();
    return zmena_.wait_until(l, konec, [this] { return odeslano_ || zavreno_; }) && !zavreno_;
}

bool SpojeniCile::dotaz(std::string& radek, int limitMs) {
    std::unique_lock<std::mutex> l(m_);
    prijato_.clear();
    radek.clear();
    if (!posli(l, "?", limitMs)) return false;
    const auto konec = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Only a newline after the '?' ends the answer; one left from earlier output does not.
    const auto hotovo = [this] {
        const std::size_t z = prijato_.find('?');
        return z != std::string::npos && prijato_.find('\n', z) != std::string::npos;
    };
    if (!zmena_.wait_until(l, konec, [&] { return hotovo() || zavreno_; }) || !hotovo()) return false;
    const std::size_t z = prijato_.find('?'), k = prijato_.find('\n', z);
    radek = prijato_.substr(z, k - z);
    // Bytes after the newline stay, and a following vymena reports them as Navic.
    prijato_.erase(0, k + 1);
    return true;
}

Vymena SpojeniCile::vymena(const std::string& ramec, std::string& odpoved, double& ms, int limitMs) {
    std::unique_lock<std::mutex> l(m_);
    // Bytes since the last exchange came after its answer: more than ten.
    std::string stare;
    stare.swap(prijato_);
    desatyNs_ = 0;
    ms = 0;
    if (!stare.empty()) {
        odpoved = stare;
        return Vymena::Navic;
    }
    // Taken before sending, so the measured time includes the frame's own time on the line.
    const std::int64_t zacatek = tedNs();
    if (!posli(l, ramec, limitMs)) {
        odpoved = prijato_;
        return Vymena::BezOdpovedi;
    }
    const auto konec = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The size is tested again after the wait: a port that closes once ten bytes are in still gave
    // an answer.
    const bool prislo = zmena_.wait_until(l, konec, [this] {
        return prijato_.size() >= k_znakuOdpovedi || zavreno_;
    }) && prijato_.size() >= k_znakuOdpovedi;
    // Bytes more would follow within a few bytes' time: taken until the line
    // is quiet (or the time is up), so that all of them are shown.
    const auto ticho = std::chrono::microseconds(static_cast<std::int64_t>(1000 * (2 + dobaBajtu(3))));
    while (prislo && std::chrono::steady_clock::now() < konec) {
        const std::int64_t bylo = prislo_;
        if (!zmena_.wait_for(l, ticho, [&] { return prislo_ != bylo || zavreno_; }) || zavreno_) break;
    }
    odpoved = prijato_;
    prijato_.clear();
    if (!prislo) return Vymena::BezOdpovedi;
    ms = static_cast<double>(desatyNs_ - zacatek) / 1e6;
    return odpoved.size() > k_znakuOdpovedi ? Vymena::Navic : Vymena::Odpoved;
}

// The length is fixed by the first space, which keeps the later indexes in range: in "?INT8
// 0123abcd 0000" the space is at 5 and the size must be 19. `o` is written only after all checks
// pass.
bool rozeberDotaz(const std::string& radek, OdpovedDotazu& o) {
    // "?PROFIL KKKKKKKK CCCC": a name, then 8 and 4 lower-case hex digits
    // ("----" for a count the target cannot keep).
    const std::size_t mezera = radek.find(' ');
    if (radek.size() < 2 || radek[0] != '?' || mezera == std::string::npos || mezera < 2 ||
        radek.size() != mezera + 1 + 8 + 1 + 4 || radek[mezera + 9] != ' ')
        return false;
    const auto hex = [&](std::size_t od, std::size_t n, std::uint32_t& v) {
        v = 0;
        for (std::size_t i = od; i < od + n; ++i) {
            const char c = radek[i];
            if (c >= '0' && c <= '9') v = v * 16 + static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v = v * 16 + static_cast<std::uint32_t>(c - 'a' + 10);
            else return false;
        }
        return true;
    };
    std::uint32_t kontrola = 0, chyby = 0;
    const bool neznamo = radek.compare(mezera + 10, 4, "----") == 0;
    if (!hex(mezera + 1, 8, kontrola) || (!neznamo && !hex(mezera + 10, 4, chyby))) return false;
    for (std::size_t i = 1; i < mezera; ++i)
        if (!std::isalnum(static_cast<unsigned char>(radek[i]))) return false;
    o.profil = radek.substr(1, mezera - 1);
    o.kontrola = kontrola;
    o.chyby = chyby;
    o.chybyZnamy = !neznamo;
    return true;
}

// Bytes are taken as unsigned, so 0xff gives the digit indexes 15 and 15, not negative ones.
std::string citelne(const std::string& bajty) {
    std::string s;
    for (unsigned char c : bajty) {
        if (c == '\\') s += "\\\\";
        else if (c >= 0x20 && c < 0x7f) s += static_cast<char>(c);
        else if (c == '\r') s += "\\r";
        else if (c == '\n') s += "\\n";
        else if (c == '\t') s += "\\t";
        else {
            static const char k_hex[] = "0123456789abcdef";
            s += "\\x";
            s += k_hex[c >> 4];
            s += k_hex[c & 15];
        }
    }
    return s;
}
