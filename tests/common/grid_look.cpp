// Renders the strip of the bundled training set and a drawn digit to a PNG:
//   grid_look [training-set file] [out.png]
#include <fstream>
#include <iostream>

#include "GridForm.h"

int main(int argc, char** argv) {
    const std::string in = argc > 1 ? argv[1] : "data/Vzory.txt";
    const std::string out = argc > 2 ? argv[2] : "docs/grid.png";
    tktest::Init();
    std::ifstream file(in, std::ios::binary);
    std::vector<std::string> lines;
    // The size test stands before getline, so reading ends with the tenth line and later ones are
    // left alone. A file that cannot be opened gives no lines and ends in the message about too
    // few.
    for (std::string l; lines.size() < 10 && std::getline(file, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    if (lines.size() < 10) {
        std::cerr << "grid_look: " << in << " holds fewer than ten lines\n";
        return 1;
    }
    auto* f = tktest::CreateForm<TGridForm>();
    try {
        // A character that does not convert makes zobrazVzor throw EConvertError; it is caught
        // here through its base class, before any image is written.
        paintLook(f, lines);
    } catch (const Exception& e) {
        std::cerr << "grid_look: " << e.Message() << "\n";
        return 1;
    }
    if (!tktest::SaveImage(f, out)) {
        std::cerr << "grid_look: cannot write " << out << "\n";
        return 1;
    }
    std::cout << out << "\n";
    return 0;
}
