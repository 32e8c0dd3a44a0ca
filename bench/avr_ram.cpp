// avr_ram FIRMWARE.elf: the firmware's RAM on the simulated ATmega328P with
// the stack it was measured to reach over the bundled set, 2000 random
// pictures and a query (./run.sh firmware prints it).
#include <cstdio>

#include "avr_zatez.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: avr_ram FIRMWARE.elf\n");
        return 2;
    }
    std::vector<std::string> odpovedi;
    std::vector<std::uint64_t> cykly;
    unsigned zasobnik = 0, ram = 0;
    std::string chyba;
    if (!avr_zatez::naCipu(argv[1], avr_zatez::obrazky(2000, 5), odpovedi, cykly, zasobnik, ram, chyba)) {
        std::fprintf(stderr, "avr_ram: %s\n", chyba.c_str());
        return 2;
    }
    std::printf("RAM: %u B data and bss + %u B stack measured at its peak = %u B of 2048\n", ram, zasobnik,
                ram + zasobnik);
    return 0;
}
