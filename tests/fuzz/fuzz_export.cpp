// libFuzzer target: arbitrary bytes as an exported "Koeficienty.txt". The
// reader either refuses them with its own error or reads finite values that
// the trainer's export writes again as a text the reader reads back to the
// same bits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/CteniVah.h"
#include "files/Vahy.h"
#include "platform/toolkit/core/TStrings.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_export: %s\n", what);
        std::abort();
    }
}

void checkFinite(const float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) check(std::isfinite(p[i]), "a value read is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VahyExportu v;
    try {
        v = ctiVahy(text);
    } catch (const EChybnyExport& e) {
        check(!e.Message().empty(), "a refusal without a message");
        return 0;
    }
    checkFinite(&v.wSkryt[0][0], sizeof v.wSkryt / sizeof(float));
    checkFinite(&v.wVyst[0][0], sizeof v.wVyst / sizeof(float));
    checkFinite(v.skrytPrahy, k_neur_skryt);
    checkFinite(v.vystPrahy, k_neur_vystup);

    NeuronovaSit sit;
    pouzijVahy(v, sit);
    TStrings a, b, c, d;
    vypisVah(sit, SeznamyVah{a, b, c, d});
    const std::string znovu =
        textKoeficientu(prevedNaC(a.Text()), prevedNaC(b.Text()), prevedNaC(c.Text()), prevedNaC(d.Text()));
    const VahyExportu w = ctiVahy(znovu);
    // The export writes -0 as "0".
    auto stejne = [](const float* x, const float* y, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t bx, by;
            const float fx = x[i] == 0.0f ? 0.0f : x[i];
            std::memcpy(&bx, &fx, 4);
            std::memcpy(&by, &y[i], 4);
            check(bx == by, "a value does not read back as the same bits");
        }
    };
    stejne(&v.wSkryt[0][0], &w.wSkryt[0][0], sizeof v.wSkryt / sizeof(float));
    stejne(&v.wVyst[0][0], &w.wVyst[0][0], sizeof v.wVyst / sizeof(float));
    stejne(v.skrytPrahy, w.skrytPrahy, k_neur_skryt);
    stejne(v.vystPrahy, w.vystPrahy, k_neur_vystup);
    return 0;
}
