// Runs a fuzz target over the inputs named on the command line (files, or
// folders whose files are taken in name order), as libFuzzer replays a
// corpus, without its instrumentation: the suite runs every seed through
// the target under the ordinary and the sanitizer builds. A file that
// cannot be read fails the run (a target that moves the working directory
// breaks relative corpus paths).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    for (int a = 1; a < argc; ++a) {
        std::error_code ec;
        if (std::filesystem::is_directory(argv[a], ec)) {
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(argv[a], ec))
                if (e.is_regular_file()) files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(argv[a]);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    for (const std::string& name : inputs) {
        bool ok = false;
        const std::string bytes = wbtest::readFile(name, &ok);
        if (!ok) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs\n", inputs.size());
    return 0;
}
