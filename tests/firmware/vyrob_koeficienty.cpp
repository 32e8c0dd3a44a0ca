// Makes the bundled data/Koeficienty.txt: the trainer's code trains on a
// training set from a fixed seed for a fixed number of epochs and exports.
//   firmware_koeficienty VZORY EPOCHS FOLDER   (writes FOLDER/Koeficienty.txt)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/firmware/koeficienty.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: firmware_koeficienty VZORY EPOCHS FOLDER\n");
        return 2;
    }
    NeuronovaSit sit;
    test_mcu::natrenuj(sit, argv[1], std::atoi(argv[2]));
    const std::string soubor = test_mcu::exportuj(sit, argv[3]);
    std::printf("%s: %d epochs, last epoch error %.6g\n", soubor.c_str(), sit.pocetEpoch, sit.chybaE);
    return 0;
}
