// A plain driver for the fuzzing target, for compilers without libFuzzer:
// feeds every file named on the command line (folders: every file in them)
// to LLVMFuzzerTestOneInput, then, with --mutations=N, N variants of each in
// which one number after another is written as a large, negative or odd
// value. Prints what it ran; a crash or a sanitizer report is the finding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the numbers of `text` are: start and length of each run of digits.
std::vector<std::pair<size_t, size_t>> numbers(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t i = 0; i < text.size();) {
        if (text[i] >= '0' && text[i] <= '9') {
            size_t j = i;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            found.emplace_back(i, j - i);
            i = j;
        } else {
            ++i;
        }
    }
    return found;
}

// Variant k of `text`: its number at an evenly spread position replaced by
// one of a few values that break careless arithmetic.
std::string mutate(const std::string& text, int k, int count) {
    static const char* const values[] = {
        "99999999", "2147483647",  "4294967296", "-1",
        "0",        "-2147483648", "1e308",      "99999999999999999999"};
    const auto places = numbers(text);
    if (places.empty()) return text;
    const size_t at = places.size() * size_t(k) / size_t(count);
    std::string out = text;
    out.replace(places[at].first, places[at].second, values[k % (sizeof values / sizeof *values)]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int mutations = 0;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mutations=", 12) == 0) {
            mutations = std::atoi(argv[i] + 12);
            continue;
        }
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            std::vector<fs::path> in_folder;
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) in_folder.push_back(e.path());
            std::sort(in_folder.begin(), in_folder.end());
            inputs.insert(inputs.end(), in_folder.begin(), in_folder.end());
        } else if (fs::is_regular_file(p)) {
            inputs.push_back(p);
        }
    }
    LLVMFuzzerInitialize(&argc, &argv);
    long runs = 0;
    for (const fs::path& p : inputs) {
        const std::string text = read_file(p);
        std::fprintf(stderr, "%s\n", p.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        ++runs;
        for (int k = 0; k < mutations; ++k) {
            const std::string variant = mutate(text, k, mutations);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(variant.data()),
                                   variant.size());
            ++runs;
        }
    }
    std::fprintf(stderr, "%ld inputs converted\n", runs);
    return 0;
}
