// Measures 100,000 words of mixed families, styles and sizes the way the
// HTML text does (a font handle + width per word) and prints the time.
// The first pass includes loading the fonts; the second runs on warm caches.
//   usage: font_measure_bench [words]
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fonts/pdf_width_getter.h"

namespace {

struct bench_word {
    const std::string* family;
    double size;
    bool bold, italic;
    std::vector<char32_t> chars;
};

double cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time in ms; `cpu` gets the process CPU time, steadier on a busy machine.
double run(const std::vector<bench_word>& words, double& checksum, double& cpu) {
    const double c0 = cpu_ms();
    auto t0 = std::chrono::steady_clock::now();
    double sum = 0;
    for (const bench_word& w : words)
        sum += font_word_width(stand_in_font(*w.family, w.bold, w.italic), w.size, w.chars.data(),
                               static_cast<int>(w.chars.size()));
    auto t1 = std::chrono::steady_clock::now();
    cpu = cpu_ms() - c0;
    checksum = sum;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::vector<std::string> families;
    for (const font_family_entry& e : font_family_table()) families.push_back(e.family());

    // Fixed seed: every run measures the same words.
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> fam(0, static_cast<int>(families.size()) - 1);
    std::uniform_int_distribution<int> len(1, 12);
    // Letters of running text: mostly lower case, some capitals, digits,
    // punctuation and the odd accented or typographic character.
    const std::string alphabet =
        "eeeeeeeeeeeettttttttaaaaaaaoooooooiiiiiinnnnnnsssssshhhhhhrrrrrrddddlllluuucccmmmwwffggyyp"
        "pbbvkjxqz"
        "ETAOINSHRDLUCMWFGYPBVKJXQZ0123456789.,;:-()'\"!?%/"
        "&\x93\x94\x96\x97\xE9\xE8\xFC\xE4\xF6\xDF";
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    // Device font sizes (pixels at 100 dpi) of the usual point sizes.
    std::vector<double> sizes;
    for (double pt :
         {6.0, 7.0, 8.0, 9.0, 10.0, 10.5, 11.0, 12.0, 14.0, 16.0, 18.0, 20.0, 24.0, 28.0, 36.0})
        sizes.push_back(pt * 100 / 72);
    std::uniform_int_distribution<size_t> size(0, sizes.size() - 1);
    std::bernoulli_distribution often(0.2);
    std::vector<bench_word> words(count);
    for (bench_word& w : words) {
        w.family = &families[fam(rng)];
        // Body text dominates real pages: most words share a few sizes.
        w.size = often(rng) ? sizes[size(rng)] : sizes[5 + rng() % 3];
        w.bold = often(rng);
        w.italic = often(rng);
        w.chars.resize(len(rng));
        for (char32_t& c : w.chars) c = static_cast<unsigned char>(alphabet[letter(rng)]);
    }

    pdf_width_getter getter;
    double sum1 = 0, sum2 = 0, cold_cpu = 0, warm_cpu = 0;
    double cold = run(words, sum1, cold_cpu);
    double warm = run(words, sum2, warm_cpu);
    std::printf(
        "font_measure_bench: %d words in %zu families x 4 styles x %zu sizes: "
        "first pass %.1f ms (cpu %.1f; loads the fonts), second pass %.1f ms (cpu %.1f; %.0f "
        "ns/word)\n",
        count, families.size(), sizes.size(), cold, cold_cpu, warm, warm_cpu, warm * 1e6 / count);
    if (sum1 != sum2) {
        std::printf("font_measure_bench: cached and fresh widths differ (%.6f vs %.6f)\n", sum1,
                    sum2);
        return 1;
    }
    return 0;
}
