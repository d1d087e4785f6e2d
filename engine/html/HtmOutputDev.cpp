#include "HtmOutputDev.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <Annot.h>
#include <GfxState.h>
#include <Link.h>
#include <Page.h>

#include "pdf_width_getter.h"
#include "text_scale.h"
#include "tk_exception.h"
#include "tk_trace.h"

// The collaborators land one by one; until a header is there the device
// simply does without that collaborator.
#if __has_include("TextPage.h")
#include "TextPage.h"
#define HTM_HAVE_TEXT 1
#else
#define HTM_HAVE_TEXT 0
class TextPage {};
#endif
#if __has_include("PBMOutputDev.h")
#include "PBMOutputDev.h"
#define HTM_HAVE_GRAPHICS 1
#else
#define HTM_HAVE_GRAPHICS 0
class PBMOutputDev : public OutputDev {
public:
    PBMOutputDev(const char*, const char*) {}
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
};
#endif
#if __has_include("pdf_uline_processor.h")
#include "pdf_uline_processor.h"
#define HTM_HAVE_ULINE 1
#else
#define HTM_HAVE_ULINE 0
#endif
#if __has_include("pdf2html_convertor.h")
#include "pdf2html_convertor.h"
#define HTM_HAVE_DRIVER 1
#else
#define HTM_HAVE_DRIVER 0
#endif
#if __has_include("draw_switches.h")
#include "draw_switches.h"
#define HTM_HAVE_SWITCHES 1
#elif __has_include("conversion_switches.h")
#include "conversion_switches.h"
#define HTM_HAVE_SWITCHES 1
#else
#define HTM_HAVE_SWITCHES 0
#endif

namespace {

bool pictures_wanted() {
#if HTM_HAVE_SWITCHES
    return draw_pictures;
#else
    return true;
#endif
}

}  // namespace

HtmOutputDev::HtmOutputDev(const std::string& source_path)
    : documentPath_(source_path) {
    tk_trace(2, "HtmOutputDev::HtmOutputDev(%s)", source_path.c_str());
    textPage_ = std::make_unique<TextPage>();
    widthGetter_ = std::make_unique<pdf_width_getter>();
    pageTop_ = 0;
    graphics_ = std::make_unique<PBMOutputDev>(nullptr, "c:\\tmp");
    pageCounter_ = 1;
}

HtmOutputDev::~HtmOutputDev() {
    tk_trace(2, "HtmOutputDev::~HtmOutputDev()");
    graphics_.reset();
    links_.reset();
    textPage_.reset();
    widthGetter_.reset();
}

bool HtmOutputDev::needNonText() { return true; }

bool HtmOutputDev::checkPageSlice(Page* page, double, double, int, bool, bool, int, int, int, int,
                                  bool, bool (*)(void*), void*, bool (*)(Annot*, void*), void*) {
    page_ = page;
    return true;
}

void HtmOutputDev::startPage(int pageNum, GfxState* state, XRef* xref) {
    tk_trace(2, "HtmOutputDev::startPage(%d)", pageNum);
    graphics_->startPage(pageNum, state, xref);
#if HTM_HAVE_TEXT
    textPage_->startPage(state);
#endif
    links_.reset();
}

void HtmOutputDev::endPage() {}

void HtmOutputDev::drawLink(double, double, double, double, const LinkAction*) {}
void HtmOutputDev::apply_page_links() {}
void HtmOutputDev::write_head(FILE*, bool, int) {}

void HtmOutputDev::saveState(GfxState* state) { graphics_->saveState(state); }
void HtmOutputDev::restoreState(GfxState* state) { graphics_->restoreState(state); }
void HtmOutputDev::updateAll(GfxState* state) { graphics_->updateAll(state); }
void HtmOutputDev::updateCTM(GfxState* state, double m11, double m12, double m21, double m22,
                             double m31, double m32) {
    graphics_->updateCTM(state, m11, m12, m21, m22, m31, m32);
}
void HtmOutputDev::updateLineDash(GfxState* state) { graphics_->updateLineDash(state); }
void HtmOutputDev::updateFlatness(GfxState* state) { graphics_->updateFlatness(state); }
void HtmOutputDev::updateLineJoin(GfxState* state) { graphics_->updateLineJoin(state); }
void HtmOutputDev::updateLineCap(GfxState* state) { graphics_->updateLineCap(state); }
void HtmOutputDev::updateMiterLimit(GfxState* state) { graphics_->updateMiterLimit(state); }
void HtmOutputDev::updateLineWidth(GfxState* state) { graphics_->updateLineWidth(state); }
void HtmOutputDev::updateFillColor(GfxState* state) { graphics_->updateFillColor(state); }
void HtmOutputDev::updateStrokeColor(GfxState* state) { graphics_->updateStrokeColor(state); }

void HtmOutputDev::updateFont(GfxState* state) {
#if HTM_HAVE_TEXT
    textPage_->updateFont(state);
#endif
}

void HtmOutputDev::stroke(GfxState* state) { graphics_->stroke(state); }
void HtmOutputDev::fill(GfxState* state) { graphics_->fill(state); }
void HtmOutputDev::eoFill(GfxState* state) { graphics_->eoFill(state); }
void HtmOutputDev::clip(GfxState* state) { graphics_->clip(state); }
void HtmOutputDev::eoClip(GfxState* state) { graphics_->eoClip(state); }

void HtmOutputDev::beginString(GfxState* state, const GooString*) {
#if HTM_HAVE_TEXT
    textPage_->beginWord(state, state->getCurX(), state->getCurY());
#endif
}

void HtmOutputDev::endString(GfxState*) {
#if HTM_HAVE_TEXT
    textPage_->endWord();
#endif
}

void HtmOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                            double originX, double originY, CharCode code, int nBytes,
                            const Unicode* u, int uLen) {
    const double* m = state->getCTM();
    const double ddx = dx * m[0] + dy * m[2];
    const double ddy = dx * m[1] + dy * m[3];
    if (std::fabs(ddx) <= 1 && std::fabs(ddy) >= 1) {
        // Vertical text becomes part of the page picture.
        graphics_->drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        return;
    }
#if HTM_HAVE_TEXT
    textPage_->addChar(state, x, y, dx, dy, code, u, uLen);
#endif
}

void HtmOutputDev::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                 bool invert, bool interpolate, bool inlineImg) {
    if (pictures_wanted())
        graphics_->drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void HtmOutputDev::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                             bool inlineImg) {
    if (pictures_wanted())
        graphics_->drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                             inlineImg);
}

void HtmOutputDev::beginMarkedContent(const char* name, Dict* properties) {
    graphics_->beginMarkedContent(name, properties);
}

void HtmOutputDev::endMarkedContent(GfxState* state) { graphics_->endMarkedContent(state); }
