// Joining spacing accents to their letters. See accent_marks.h.
#include "html/accent_marks.h"

#include <UnicodeTypeTable.h>
#include <goo/gmem.h>

namespace {

// Letters of the scripts whose accents are drawn this way.
bool accent_joins(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
    if (c >= 0x00C0 && c <= 0x024F) return c != 0x00D7 && c != 0x00F7;  // Latin, not × ÷
    if (c >= 0x0386 && c <= 0x03FF) return true;                        // Greek letters
    return c >= 0x0400 && c <= 0x04FF;                                  // Cyrillic
}

// Marks set over the letter (the others go under it).
bool above(char32_t mark) { return mark != 0x0327 && mark != 0x0328; }

// NFKC of `text`; Poppler's normaliser composes as NFC does for letters
// that have no compatibility mapping of their own.
std::u32string normalised(const std::u32string& text) {
    std::basic_string<Unicode> in(text.begin(), text.end());
    int n = 0;
    Unicode* out = unicodeNormalizeNFKC(in.data(), static_cast<int>(in.size()), &n, nullptr);
    std::u32string got;
    if (out) got.assign(out, out + (n > 0 ? n : 0));
    gfree(out);
    return got;
}

}  // namespace

char32_t combining_mark_of(char32_t ch) {
    switch (ch) {
    case 0x0060:
        return 0x0300;  // grave
    case 0x00A8:
        return 0x0308;  // diaeresis
    case 0x00AF:
        return 0x0304;  // macron
    case 0x00B4:
        return 0x0301;  // acute
    case 0x00B8:
        return 0x0327;  // cedilla
    case 0x02C6:
        return 0x0302;  // circumflex
    case 0x02C7:
        return 0x030C;  // caron
    case 0x02D8:
        return 0x0306;  // breve
    case 0x02D9:
        return 0x0307;  // dot above
    case 0x02DA:
        return 0x030A;  // ring above
    case 0x02DB:
        return 0x0328;  // ogonek
    case 0x02DC:
        return 0x0303;  // small tilde
    case 0x02DD:
        return 0x030B;  // double acute
    default:
        return 0;
    }
}

std::u32string join_accent(char32_t letter, char32_t mark) {
    if (above(mark)) {
        if (letter == 0x0131) letter = U'i';
        if (letter == 0x0237) letter = U'j';
    }
    if (!accent_joins(letter) && letter != 0x0131 && letter != 0x0237) return {};
    const std::u32string pair{letter, mark};
    // A letter with a compatibility mapping of its own (ſ, ĳ) stays as it is.
    if (normalised(std::u32string(1, letter)) != std::u32string(1, letter)) return pair;
    const std::u32string composed = normalised(pair);
    return composed.size() == 1 ? composed : pair;
}
