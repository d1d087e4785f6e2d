// Skipping for something this machine lacks (a font, a tool). On a
// developer's partial machine such a test skips; in CI (CI=true), where
// scripts/install-deps.sh has installed everything, the same gap is a failure,
// so a missing package can never pass as a skipped test.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace test_support {

// True when the environment says this is a CI run (CI=true or CI=1).
inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

}  // namespace test_support

// Use like GTEST_SKIP(): SKIP_FOR_MISSING("fonts-liberation missing");
// Returns from the test function either way.
#define SKIP_FOR_MISSING(what)                                                  \
    do {                                                                        \
        if (test_support::in_ci())                                              \
            FAIL() << what << " (a skip for a missing package fails under CI)"; \
        else                                                                    \
            GTEST_SKIP() << what;                                               \
    } while (0)
