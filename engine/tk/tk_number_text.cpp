// Numbers as printf writes them. See tk_number_text.h.
#include "tk/tk_number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

void append_digits(std::string& out, uint64_t n, int width) {
    char digits[24];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n && k < 24);
    while (k < width && k < 24) digits[k++] = '0';
    while (k) out += digits[--k];
}

}  // namespace

void tk_append_fixed(std::string& out, double v, int decimals) {
    static const double scale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals >= 0 && decimals <= 9 && std::isfinite(v)) {
        const double r = std::fabs(v) * scale[decimals];
        // Below 2^32 the product is within a millionth of the exact one, so
        // a fraction that far from one half rounds as printf rounds the
        // exact value (to nearest; ties, which it breaks to even, go to
        // snprintf).
        if (r < 4.0e9) {
            const double whole = std::floor(r);
            const double frac = r - whole;
            if (std::fabs(frac - 0.5) > 1e-6) {
                const uint64_t n = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
                uint64_t unit = 1;
                for (int i = 0; i < decimals; ++i) unit *= 10;
                if (std::signbit(v)) out += '-';
                append_digits(out, n / unit, 1);
                if (decimals > 0) {
                    out += '.';
                    append_digits(out, n % unit, decimals);
                }
                return;
            }
        }
    }
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 6 : decimals, v);
    out += buf;
}

void tk_append_int(std::string& out, long long v) {
    if (v < 0) {
        out += '-';
        append_digits(out, 0 - static_cast<uint64_t>(v), 1);
    } else {
        append_digits(out, static_cast<uint64_t>(v), 1);
    }
}

void tk_append_hex6(std::string& out, unsigned v) {
    static const char hex[] = "0123456789abcdef";
    char digits[8];
    int k = 0;
    do {
        digits[k++] = hex[v & 15];
        v >>= 4;
    } while (v && k < 8);
    while (k < 6) digits[k++] = '0';
    while (k) out += digits[--k];
}
