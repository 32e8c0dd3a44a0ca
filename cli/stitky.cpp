#include "cli/mnozina.h"
#include "platform/rtl/rtl.h"

void nactiStitky(Mnozina& m, const std::string& soubor) {
    TStrings radky;
    radky.LoadFromFile(soubor);
    int n = radky.Count();
    while (n > 0 && radky.LineView(n - 1).empty()) --n;
    const int radku = m.radky.Count();
    if (n != radku)
        throw Exception(soubor + ": " + std::to_string(n) + " štítků, ale množina " + m.soubor + " má " +
                        std::to_string(radku) + " řádků");
    std::vector<int> stitky;
    stitky.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string_view r = radky.LineView(i);
        if (r.size() != 1 || r[0] < '0' || r[0] > '9')
            throw Exception(soubor + ": řádek " + std::to_string(i + 1) + ": „" + std::string(r) +
                            "“ není číslice 0 až 9");
        stitky.push_back(r[0] - '0');
    }
    m.stitky = std::move(stitky);
}
