// grafUceni and grafHodnoceni for the commands, from the picture module
// (cli/grafy.cpp built as a module of its own, over Qt). Only a command that
// draws loads it: without a picture nettrain-cli maps none of Qt's
// libraries, which took 13 of its 16 MB before a set was read. The module
// takes what it needs from the program itself (FloatToStr and the number
// texts), so both share one locale setting.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "cli/grafy.h"
#include "platform/rtl/rtl.h"

namespace {

using GrafUceni = void (*)(const std::vector<KrivkaGrafu>*, double, std::string*);
using GrafHodnoceni = void (*)(const std::vector<HodnoceniMnoziny>*, std::string*);

struct Modul {
    GrafUceni uceni = nullptr;
    GrafHodnoceni hodnoceni = nullptr;
};

// The module beside the program's build, else beside the program.
void* otevri(std::string& chyby) {
    void* h = dlopen(WB_GRAFY_MODUL, RTLD_NOW | RTLD_LOCAL);
    if (h) return h;
    chyby = dlerror();
    char cesta[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", cesta, sizeof cesta - 1);
    if (n > 0) {
        std::string vedle(cesta, static_cast<std::size_t>(n));
        vedle = vedle.substr(0, vedle.rfind('/') + 1) + WB_GRAFY_JMENO;
        h = dlopen(vedle.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) chyby += "; " + std::string(dlerror());
    }
    return h;
}

const Modul& modul() {
    static const Modul m = [] {
        Modul m;
        std::string chyby;
        void* h = otevri(chyby);
        if (!h) throw Exception("obrázky nelze kreslit: " + chyby);
        m.uceni = reinterpret_cast<GrafUceni>(dlsym(h, "wb_grafUceni"));
        m.hodnoceni = reinterpret_cast<GrafHodnoceni>(dlsym(h, "wb_grafHodnoceni"));
        if (!m.uceni || !m.hodnoceni) throw Exception("obrázky nelze kreslit: modul nemá své funkce");
        return m;
    }();
    return m;
}

}  // namespace

std::string grafUceni(const std::vector<KrivkaGrafu>& krivky, double cil) {
    std::string png;
    modul().uceni(&krivky, cil, &png);
    return png;
}

std::string grafHodnoceni(const std::vector<HodnoceniMnoziny>& sady) {
    std::string png;
    modul().hodnoceni(&sady, &png);
    return png;
}
