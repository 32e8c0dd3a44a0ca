// nettrain-cli: the trainer's training, its export and a score of the network
// without windows. See cli/prikazy.h.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/prikazy.h"
#include "platform/rtl/rtl.h"

namespace {

// Standard output through write(2), keeping the error of the first write
// that failed: a full disk or a closed output must not end in exit code 0.
class VystupNaPopisovac : public std::streambuf {
public:
    explicit VystupNaPopisovac(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
    int chyba() const { return chyba_; }

protected:
    int_type overflow(int_type c) override {
        if (!vyprazdni()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return vyprazdni() ? 0 : -1; }

private:
    bool vyprazdni() {
        const char* p = pbase();
        while (chyba_ == 0 && p < pptr()) {
            const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
            if (n > 0) p += n;
            else if (n < 0 && errno == EINTR) continue;
            else chyba_ = n < 0 ? errno : EIO;
        }
        setp(buf_, buf_ + sizeof buf_);
        return chyba_ == 0;
    }

    int fd_;
    int chyba_ = 0;
    char buf_[1 << 16];
};

// A standard descriptor the program was started without gets /dev/null,
// opened for reading: no file the program opens can take its number (and
// receive its output), and a write to it still fails.
void zajistiStandardniPopisovace() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int n = ::open("/dev/null", O_RDONLY);
        if (n >= 0 && n != fd) {
            ::dup2(n, fd);
            ::close(n);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    zajistiStandardniPopisovace();
    LoadFormatSettings();
    std::ios::sync_with_stdio(false);
    VystupNaPopisovac vystup(STDOUT_FILENO);
    std::ostream out(&vystup);
    Konzole k{out, std::cerr};
    k.terminal = ::isatty(STDERR_FILENO) == 1;
    k.signaly = true;
    int kod = nettrainCli(std::vector<std::string>(argv + 1, argv + argc), k);
    out.flush();
    int chyba = vystup.chyba();
    if (chyba == 0 && ::close(STDOUT_FILENO) != 0 && errno != EINTR) chyba = errno;
    if (chyba != 0) {
        std::cerr << zpravaVystupu(chyba);
        kod = k_chyba;
    }
    return kod;
}
