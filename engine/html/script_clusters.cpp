// Clusters of shaped scripts. See script_clusters.h.
#include "html/script_clusters.h"

#include "html/code_point_ranges.h"

namespace {

// The Indic blocks (Devanagari to Malayalam) put their marks at the same
// places in each block of 128.
bool indic_mark(char32_t c) {
    const char32_t at = (c - 0x0900) % 0x80;
    return in_range(at, 0x00, 0x03) || in_range(at, 0x3A, 0x3C) || in_range(at, 0x3E, 0x4F) ||
           in_range(at, 0x51, 0x57) || in_range(at, 0x62, 0x63);
}

}  // namespace

bool is_cluster_mark(char32_t c) {
    if (c < 0x0300) return false;
    if (in_range(c, 0x0900, 0x0D7F)) return indic_mark(c);
    return in_range(c, 0x0300, 0x036F) ||                        // combining diacritics
           in_range(c, 0x0483, 0x0489) ||                        // Cyrillic
           in_range(c, 0x0591, 0x05BD) || c == 0x05BF || in_range(c, 0x05C1, 0x05C2) ||
           in_range(c, 0x05C4, 0x05C5) || c == 0x05C7 ||         // Hebrew points
           in_range(c, 0x0610, 0x061A) || in_range(c, 0x064B, 0x065F) || c == 0x0670 ||
           in_range(c, 0x06D6, 0x06DC) || in_range(c, 0x06DF, 0x06E4) || in_range(c, 0x06E7, 0x06E8) ||
           in_range(c, 0x06EA, 0x06ED) ||                        // Arabic
           c == 0x0711 || in_range(c, 0x0730, 0x074A) ||         // Syriac
           in_range(c, 0x07A6, 0x07B0) ||                        // Thaana
           in_range(c, 0x07EB, 0x07F3) ||                        // N'Ko
           in_range(c, 0x08D3, 0x08FF) ||                        // Arabic Extended-A
           in_range(c, 0x0D81, 0x0D83) || c == 0x0DCA || in_range(c, 0x0DCF, 0x0DDF) ||
           in_range(c, 0x0DF2, 0x0DF3) ||                        // Sinhala
           c == 0x0E31 || in_range(c, 0x0E34, 0x0E3A) || in_range(c, 0x0E47, 0x0E4E) ||  // Thai
           c == 0x0EB1 || in_range(c, 0x0EB4, 0x0EBC) || in_range(c, 0x0EC8, 0x0ECD) ||  // Lao
           in_range(c, 0x0F18, 0x0F19) || c == 0x0F35 || c == 0x0F37 || c == 0x0F39 ||
           in_range(c, 0x0F3E, 0x0F3F) || in_range(c, 0x0F71, 0x0F84) || in_range(c, 0x0F86, 0x0F87) ||
           in_range(c, 0x0F8D, 0x0FBC) || c == 0x0FC6 ||         // Tibetan
           in_range(c, 0x102B, 0x103E) || in_range(c, 0x1056, 0x1059) || in_range(c, 0x105E, 0x1060) ||
           in_range(c, 0x1062, 0x1064) || in_range(c, 0x1067, 0x106D) || in_range(c, 0x1071, 0x1074) ||
           in_range(c, 0x1082, 0x108D) || c == 0x108F || in_range(c, 0x109A, 0x109D) ||  // Myanmar
           in_range(c, 0x17B4, 0x17D3) || c == 0x17DD ||         // Khmer
           in_range(c, 0x1AB0, 0x1AFF) || in_range(c, 0x1DC0, 0x1DFF) || in_range(c, 0x200C, 0x200D) ||
           in_range(c, 0x20D0, 0x20FF) || c == 0xFB1E || in_range(c, 0xFE20, 0xFE2F);
}

bool is_virama(char32_t c) {
    if (in_range(c, 0x0900, 0x0D7F)) return (c - 0x0900) % 0x80 == 0x4D;
    return c == 0x0DCA || c == 0x1039 || c == 0x17D2 || c == 0x0F84;
}

bool continues_cluster(char32_t prev, char32_t c) {
    // After a virama, the next letter is the conjunct's (not a space).
    return is_cluster_mark(c) || (is_virama(prev) && c > 0x20 && c != 0x00A0 && c != 0x3000);
}

bool is_shaped_letter(char32_t c) {
    return in_range(c, 0x0900, 0x0DFF) ||  // Devanagari to Sinhala
           in_range(c, 0x0E00, 0x0EFF) ||  // Thai, Lao
           in_range(c, 0x0F00, 0x0FFF) ||  // Tibetan
           in_range(c, 0x1000, 0x109F) ||  // Myanmar
           in_range(c, 0x1780, 0x17FF) ||  // Khmer
           in_range(c, 0xA8E0, 0xA8FF);    // Devanagari Extended
}
