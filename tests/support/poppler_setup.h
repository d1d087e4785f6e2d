// Poppler's process-wide settings for tests that run Poppler in-process,
// made the way the engine's driver makes them (no configuration file), with
// Poppler's own diagnostics kept quiet.
#pragma once

#include <memory>

#include <GlobalParams.h>

namespace test_support {

// Creates globalParams when there is none; harmless to call again.
inline void ensure_global_params() {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
}

}  // namespace test_support
