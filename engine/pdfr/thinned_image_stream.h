// An image stream with fewer rows and columns: it keeps only evenly spaced
// rows of the image it reads, and of each only evenly spaced samples, so
// that a picture declared absurdly large (millions of samples a row in a
// page a few hundred pixels wide) costs the renderer a sane size. Where the underlying stream ends, the
// rest of the image is what a short image reads as (all bits set), without
// reading further.
//
// Units: samples of `bits` bits, `components` per pixel, rows packed to
// whole bytes as in the PDF. Nothing throws.
#pragma once

#include <cstdint>
#include <vector>

#include <Object.h>
#include <Stream.h>

class thinned_image_stream : public Stream {
public:
    // `height` rows of `width` pixels become `kept_height` rows of
    // `kept_width` (each at most what it was). Does not own `str`.
    thinned_image_stream(Stream* str, int width, int height, int components, int bits,
                         int kept_width, int kept_height);
    ~thinned_image_stream() override;

    StreamKind getKind() const override { return strWeird; }
    void reset() override;
    int getChar() override;
    int lookChar() override;
    bool isBinary(bool last = true) const override { return true; }
    int getUnfilteredChar() override { return str_->getUnfilteredChar(); }
    void unfilteredReset() override { str_->unfilteredReset(); }
    Goffset getPos() override { return str_->getPos(); }
    void setPos(Goffset pos, int dir = 0) override { str_->setPos(pos, dir); }
    BaseStream* getBaseStream() override { return str_->getBaseStream(); }
    Stream* getUndecodedStream() override { return str_->getUndecodedStream(); }
    Dict* getDict() override { return str_->getDict(); }
    Object* getDictObject() override { return str_->getDictObject(); }

private:
    bool next_row();
    // Reads input bytes up to `until` of the current input row.
    void read_to(uint64_t until);

    Stream* str_;
    int width_, height_, components_, bits_, keptWidth_, keptHeight_;
    int row_ = 0;    // output rows handed out
    int inRow_ = 0;  // input rows read
    uint64_t inBytes_ = 0;  // bytes of an input row
    uint64_t chunkStart_ = 0;  // input bytes [chunkStart_, + chunkLen_) of the row are at hand
    size_t chunkLen_ = 0;
    bool ended_ = false;  // the underlying stream is exhausted
    std::vector<unsigned char> out_;  // the current thinned row
    size_t at_ = 0;                   // next byte of out_ to hand out
    std::vector<unsigned char> chunk_;
};
