// The drawing device the HTML page device owns: XOutputDev plus pictures
// (raster images and stencil masks) painted into pageCanvas.
//
// Units: device pixels (100 dpi, y down). Nothing throws; a picture that
// cannot be painted is skipped. Pictures are read row by row from their
// streams and scaled straight into their visible rectangle, so one costs a
// few rows of the page, whatever size the file declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdfr/XOutputDev.h"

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

    // Images with a mask of their own: painted like drawImage, with the
    // pixels that the mask hides (alpha below one half) left out.
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                         GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                         int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                             int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                             bool maskInterpolate) override;

    int getPictureCount() const { return pictureCount; }
    const std::string& getFileRoot() const { return fileRoot; }

private:
    // An image's own mask: its stream of w x h samples of `bits` bits, and
    // whether each sample value (as read from the stream) lets the image
    // through.
    struct MaskSpec {
        Stream* str;
        int w, h, bits;
        bool shows[256];
    };
    void paintImage(GfxState* state, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                    const int* maskColors, bool inlineImg, const MaskSpec* mask);

    std::string fileRoot;
    int pictureCount = 0;
};
