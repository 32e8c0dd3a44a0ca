// nettrain-cli: the trainer's training, its export and a score of the network
// without windows. See cli/prikazy.h.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/prikazy.h"
#include "platform/rtl/rtl.h"

int main(int argc, char** argv) {
    LoadFormatSettings();
    std::ios::sync_with_stdio(false);
    Konzole k{std::cout, std::cerr};
    k.terminal = ::isatty(STDERR_FILENO) == 1;
    k.signaly = true;
    const int kod = nettrainCli(std::vector<std::string>(argv + 1, argv + argc), k);
    std::cout.flush();
    return kod;
}
