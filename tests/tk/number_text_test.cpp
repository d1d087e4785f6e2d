// Numbers appended as printf writes them: the writer's output must not change
// by a byte, so every case is checked against snprintf itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "tk/tk_number_text.h"

namespace {

std::string printf_fixed(double v, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string fixed(double v, int decimals) {
    std::string s = "x";
    tk_append_fixed(s, v, decimals);
    return s.substr(1);
}

}  // namespace

// Ties broken to even, values just either side of a tie, negative values
// that round to zero ("-0.00", as printf writes them), zero's sign, large,
// huge and non-finite values.
TEST(tk_number_text, FixedIsPrintfsOnTheHardCases) {
    const double values[] = {0,
                             -0.0,
                             0.125,
                             0.375,
                             2.5,
                             3.5,
                             -2.5,
                             0.135,
                             1.005,
                             -0.001,
                             -0.004,
                             -0.005,
                             0.0049999,
                             12.25,
                             12.35,
                             99.995,
                             1169.2913,
                             827.0,
                             1e9,
                             4.2e9,
                             1e17,
                             -1e300,
                             1e-300,
                             0.5,
                             1.5,
                             4294967.2955,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values)
        for (int d = 0; d <= 4; ++d) EXPECT_EQ(fixed(v, d), printf_fixed(v, d)) << v << " " << d;
}

// Page-pixel values as the writer meets them: thousandths and near-ties at
// every size from hundredths to tens of thousands.
TEST(tk_number_text, FixedIsPrintfsOnAMillionValues) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(-1, 1);
    int checked = 0;
    for (int i = 0; i < 1000000; ++i) {
        const double magnitude = std::pow(10.0, (i % 7) - 2);
        double v = unit(random) * magnitude;
        if (i % 3 == 0) v = std::round(v * 2000) / 2000;  // on a tie of 3 decimals
        const int d = i % 4;
        const std::string want = printf_fixed(v, d);
        ASSERT_EQ(fixed(v, d), want) << v << " " << d;
        ++checked;
    }
    EXPECT_EQ(checked, 1000000);
}

TEST(tk_number_text, IntegersAndColours) {
    for (long long v : {0LL, 7LL, -7LL, 1169LL, -2147483648LL, 9223372036854775807LL}) {
        std::string s;
        tk_append_int(s, v);
        EXPECT_EQ(s, std::to_string(v));
    }
    for (unsigned c : {0u, 0xffu, 0x00ff00u, 0xffffffu, 0x1000000u}) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%06x", c);
        std::string s;
        tk_append_hex6(s, c);
        EXPECT_EQ(s, buf);
    }
}
