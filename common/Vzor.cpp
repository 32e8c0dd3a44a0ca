/*
 * Converts between 88 pixel values and their text line; decoding stores each value through the
 * callback of the header's template.
 */
#include "common/Vzor.h"

void hodnotyVzoru(std::string_view vzor, int hodnoty[k_delkaVzoru]) {
    hodnotyVzoru(vzor, [hodnoty](int k, int hodnota) { hodnoty[k] = hodnota; });
}

std::string vzorZHodnot(const int hodnoty[k_delkaVzoru]) {
    std::string vzor(k_delkaVzoru, '0');
    for (int k = 0; k < k_delkaVzoru; ++k)
        if (hodnoty[k] == 1) vzor[static_cast<std::size_t>(k)] = '1';
    return vzor;
}
