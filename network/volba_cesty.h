// Choosing a code path by name, shared by the engine and the recipe: both
// list the paths the machine runs, the widest last, and honour WB_CESTA.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

// The path called `jmeno` among `cesty`, or the widest (the last) when the
// name is null or not among them.
template <typename Cesta>
const Cesta& cestaSeJmenem(const std::vector<const Cesta*>& cesty, const char* jmeno) {
    if (jmeno)
        for (const Cesta* c : cesty)
            if (std::strcmp(c->nazev, jmeno) == 0) return *c;
    return *cesty.back();
}

// The path WB_CESTA names, for a benchmark measuring a narrower machine's
// path here (every path gives the same bits); otherwise the widest.
template <typename Cesta>
const Cesta& cestaZProstredi(const std::vector<const Cesta*>& cesty) {
    return cestaSeJmenem(cesty, std::getenv("WB_CESTA"));
}
