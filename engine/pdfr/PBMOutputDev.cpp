#include "pdfr/PBMOutputDev.h"

#include <cctype>

namespace {

// A Windows-style root such as "c:\tmp" names no place here: keep only its
// last component, taken relative to the working directory (the destination
// folder), so mask files land beside the pages as "tmp-000.jpg", ...
std::string local_root(const char* root) {
    std::string r = root ? root : "";
    const bool drive =
        r.size() >= 2 && std::isalpha(static_cast<unsigned char>(r[0])) && r[1] == ':';
    if (!drive && r.find('\\') == std::string::npos) return r;
    const size_t cut = r.find_last_of("\\/:");
    return cut == std::string::npos ? r : r.substr(cut + 1);
}

}  // namespace

PBMOutputDev::PBMOutputDev(const char* displayName, const char* fileRootA)
    : XOutputDev(displayName), fileRoot(local_root(fileRootA)) {}

PBMOutputDev::~PBMOutputDev() = default;
