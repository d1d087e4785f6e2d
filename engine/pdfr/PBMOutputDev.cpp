#include "PBMOutputDev.h"

PBMOutputDev::PBMOutputDev(const char* displayName, const char* fileRootA)
    : XOutputDev(displayName), fileRoot(fileRootA ? fileRootA : "") {}

PBMOutputDev::~PBMOutputDev() = default;
