// FANN as a peer of nettrain-cli for bench/generalise.py: the same 88-14-10
// shape, sigmoid hidden and output neurons, batch RPROP with FANN's default
// parameters for a fixed number of epochs (no early stop, so every split
// gets the same budget), one-hot targets: output o for the digit o (our
// network's reversed order would only relabel FANN's outputs).
// The highest output wins; the strict score (exactly the right output at
// least 0.5) is printed beside it.
//
//   fann_peer [--epochs N] [--seed S] TRAIN TEST
//
// prints one JSON line: {"peer": "fann", ..., "accuracy": A, "strict_accuracy": B}

#include <floatfann.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "network/NeuronovaSit.h"
#include "tests/support/TempDir.h"

namespace {

struct Sada {
    std::vector<std::vector<fann_type>> vstupy;
    std::vector<int> cislice;
};

// A set file: line i is a picture of the digit i mod 10, "1" black.
bool nactiSadu(const char* cesta, Sada& sada) {
    const std::vector<std::string> radky = wbtest::readLines(cesta);
    for (std::size_t i = 0; i < radky.size(); ++i) {
        const std::string& r = radky[i];
        if (r.empty() && i + 1 == radky.size()) break;
        if (r.size() != static_cast<std::size_t>(k_neur_vstup) || r.find_first_not_of("01") != std::string::npos) {
            std::fprintf(stderr, "fann_peer: %s: line %zu is not %d pixels of 0/1\n", cesta, i + 1, k_neur_vstup);
            return false;
        }
        std::vector<fann_type> v(k_neur_vstup);
        for (int j = 0; j < k_neur_vstup; ++j) v[j] = r[j] == '1' ? 1.0f : 0.0f;
        sada.vstupy.push_back(v);
        sada.cislice.push_back(static_cast<int>(i % 10));
    }
    if (sada.vstupy.empty()) {
        std::fprintf(stderr, "fann_peer: %s: no pictures (or the file cannot be read)\n", cesta);
        return false;
    }
    return true;
}

fann_train_data* trenovaciData(const Sada& sada) {
    const unsigned n = static_cast<unsigned>(sada.vstupy.size());
    fann_train_data* data = fann_create_train(n, k_neur_vstup, k_neur_vystup);
    for (unsigned i = 0; i < n; ++i) {
        for (int j = 0; j < k_neur_vstup; ++j) data->input[i][j] = sada.vstupy[i][j];
        for (int o = 0; o < k_neur_vystup; ++o) data->output[i][o] = o == sada.cislice[i] ? 1.0f : 0.0f;
    }
    return data;
}

int pouziti() {
    std::fprintf(stderr, "usage: fann_peer [--epochs N] [--seed S] TRAIN TEST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long epoch = 1000;
    unsigned long seed = 1;
    std::vector<const char*> soubory;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--epochs") == 0 && i + 1 < argc) epoch = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) seed = std::strtoul(argv[++i], nullptr, 10);
        else if (argv[i][0] == '-') return pouziti();
        else soubory.push_back(argv[i]);
    }
    if (soubory.size() != 2 || epoch < 1) return pouziti();
    Sada trenink, test;
    if (!nactiSadu(soubory[0], trenink) || !nactiSadu(soubory[1], test)) return 2;

    fann* ann = fann_create_standard(3, k_neur_vstup, k_neur_skryt, k_neur_vystup);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_set_training_algorithm(ann, FANN_TRAIN_RPROP);
    // fann_create_standard seeds rand() from the clock; the weights are drawn
    // again from our seed so a split gives the same network every run.
    std::srand(static_cast<unsigned>(seed));
    fann_randomize_weights(ann, -0.1f, 0.1f);

    fann_train_data* data = trenovaciData(trenink);
    float mse = 0.0f;
    for (long e = 0; e < epoch; ++e) mse = fann_train_epoch(ann, data);
    fann_destroy_train(data);

    std::size_t spravne = 0, striktne = 0;
    for (std::size_t i = 0; i < test.vstupy.size(); ++i) {
        const fann_type* y = fann_run(ann, test.vstupy[i].data());
        int nejvyssi = 0, nadPolovinou = 0;
        for (int o = 0; o < k_neur_vystup; ++o) {
            if (y[o] > y[nejvyssi]) nejvyssi = o;
            if (y[o] >= 0.5f) ++nadPolovinou;
        }
        const int c = test.cislice[i];
        if (nejvyssi == c) ++spravne;
        if (nadPolovinou == 1 && y[c] >= 0.5f) ++striktne;
    }
    fann_destroy(ann);

    const double n = static_cast<double>(test.vstupy.size());
    std::printf(
        "{\"peer\": \"fann\", \"fann\": \"2.2\", \"training\": \"rprop\", \"epochs\": %ld, \"seed\": %lu, "
        "\"train_pictures\": %zu, \"test_pictures\": %zu, \"train_mse\": %.6g, \"accuracy\": %.6g, "
        "\"strict_accuracy\": %.6g}\n",
        epoch, seed, trenink.vstupy.size(), test.vstupy.size(), static_cast<double>(mse),
        static_cast<double>(spravne) / n, static_cast<double>(striktne) / n);
    return 0;
}
