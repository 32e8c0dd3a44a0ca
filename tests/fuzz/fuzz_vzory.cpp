// libFuzzer target: an arbitrary "Vzory.txt" is loaded into a list and every
// line decoded; the list's lines must put the loaded text back together.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Vzor.h"
#include "files/TrenovaciMnozina.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"
#include "tests/support/TempDir.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_vzory: %s\n", what);
        std::abort();
    }
}

// A file in a private folder (an absolute path, in memory where there is
// one: the fuzzer's own paths may be relative to the working directory,
// which therefore never changes). Removed at exit.
const std::string& vzory() {
    static const wbtest::TempDir folder("fuzz-vzory", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    static const std::string file = folder / "Vzory.txt";
    return file;
}

void checkList(const TStrings& list) {
    const std::string& text = list.Text();
    // Loading leaves only CR LF breaks.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') check(i + 1 < text.size() && text[i + 1] == '\n', "lone CR after load");
        if (text[i] == '\n') check(i > 0 && text[i - 1] == '\r', "lone LF after load");
    }
    std::string joined;
    joined.reserve(text.size());
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        if (i) joined += "\r\n";
        joined.append(list.LineView(i));
        check(list.Strings(i) == list.LineView(i), "Strings and LineView differ");
        try {
            int values[k_delkaVzoru];
            hodnotyVzoru(list.LineView(i), values);
            for (int v : values) check(v >= 0 && v <= 9, "decoded value out of range");
        } catch (const EConvertError&) {}
    }
    if (!text.empty() && text.back() == '\n') joined += "\r\n";
    check(joined == text, "lines do not rebuild the text");
    check(list.Strings(n).empty() && list.Strings(-1).empty(), "line outside the list not empty");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    FILE* f = std::fopen(vzory().c_str(), "wb");
    check(f != nullptr, "fopen");
    check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "fwrite");
    check(std::fclose(f) == 0, "fclose");

    TStrings list;
    nactiMnozinu(list, vzory());
    checkList(list);

    // Editing keeps the index in step with the text.
    if (list.Count() > 0) {
        list.Delete(static_cast<int>(size % static_cast<size_t>(list.Count())));
        list.Add(bytes.substr(0, 16));
        list.Count();
        list.AppendText(bytes.substr(size / 2, 8));
        std::string joined;
        for (int i = 0; i < list.Count(); ++i) joined.append(list.LineView(i));
        std::string stripped;
        for (char c : list.Text())
            if (c != '\r' && c != '\n') stripped += c;
        check(joined == stripped, "lines after editing do not match the text");
        // The index kept up through the edits equals one built afresh.
        TStrings fresh;
        fresh.SetText(list.Text());
        check(fresh.Count() == list.Count(), "line count after editing");
        for (int i = 0; i < list.Count(); ++i) check(fresh.LineView(i) == list.LineView(i), "line after editing");
    }

    // The whole input as an integer text: a success must agree with strtoll.
    try {
        const int v = StrToInt(bytes);
        std::size_t b = bytes.find_first_not_of(" \t");
        std::size_t e = bytes.find_last_not_of(" \t");
        check(b != std::string::npos, "blank text converted");
        const std::string core = bytes.substr(b, e - b + 1);
        check(core.find('\0') == std::string::npos, "NUL accepted");
        char* end = nullptr;
        const long long ref = std::strtoll(core.c_str(), &end, 10);
        check(*end == '\0' && ref == v, "StrToInt disagrees with strtoll");
    } catch (const EConvertError&) {}

    // The bytes as a long double: the text must read back as its 15-digit rounding.
    if (size >= sizeof(long double)) {
        long double x;
        std::memcpy(&x, data, sizeof x);
        FormatSettings.DecimalSeparator = '.';
        const std::string t = FloatToStr(x);
        if (x == x && x - x == 0) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.14Le", x);
            check(std::strtold(t.c_str(), nullptr) == std::strtold(expected, nullptr), "FloatToStr value");
        }
    }
    return 0;
}
