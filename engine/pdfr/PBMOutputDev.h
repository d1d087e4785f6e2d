// The drawing device the HTML page device owns: XOutputDev plus pictures
// (raster images and stencil masks) painted into pageCanvas.
//
// Units: device pixels (100 dpi, y down). Nothing throws; a picture that
// cannot be painted is skipped.
#pragma once

#include <string>

#include "XOutputDev.h"

class PBMOutputDev : public XOutputDev {
public:
    // fileRoot: prefix of the files that JPEG-encoded stencil masks are
    // copied to ("<root>-000.jpg", ...), relative to the working directory.
    // A Windows root like "c:\\tmp" is reduced to its last component ("tmp").
    PBMOutputDev(const char* displayName, const char* fileRoot);
    ~PBMOutputDev() override;

    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override;
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override;

    int getPictureCount() const { return pictureCount; }
    const std::string& getFileRoot() const { return fileRoot; }

private:
    std::string fileRoot;
    int pictureCount = 0;
};
