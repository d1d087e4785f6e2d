/*
 * Serves a thinned image one byte at a time. getChar and lookChar hand out the bytes of out_, and
 * next_row refills it when it runs out. Output row r is built from input row r*height/keptHeight
 * and output column j from input column j*width/keptWidth. read_to pulls input through a 64 KiB
 * chunk, and every input row is read whole, so the underlying stream always stays at a row
 * boundary.
 */
#include "pdfr/thinned_image_stream.h"

#include <algorithm>

thinned_image_stream::thinned_image_stream(Stream* str, int width, int height, int components,
                                           int bits, int kept_width, int kept_height)
    : str_(str),
      width_(width),
      height_(height),
      components_(components),
      bits_(bits),
      keptWidth_(std::max(1, std::min(kept_width, width))),
      keptHeight_(std::max(1, std::min(kept_height, height))),
      inBytes_((uint64_t(width) * components * bits + 7) / 8),
      chunk_(1 << 16) {}

thinned_image_stream::~thinned_image_stream() = default;

void thinned_image_stream::reset() {
    str_->reset();
    row_ = inRow_ = 0;
    ended_ = false;
    out_.clear();
    at_ = 0;
}

int thinned_image_stream::getChar() {
    if (at_ >= out_.size() && !next_row()) return EOF;
    return out_[at_++];
}

int thinned_image_stream::lookChar() {
    if (at_ >= out_.size() && !next_row()) return EOF;
    return out_[at_];
}

void thinned_image_stream::read_to(uint64_t until) {
    // Chunks only move forward and each one replaces the last, so byte_at must ask for offsets
    // that do not decrease; both column loops do.
    while (!ended_ && chunkStart_ + chunkLen_ < until) {
        chunkStart_ += chunkLen_;
        const uint64_t want = std::min<uint64_t>(chunk_.size(), inBytes_ - chunkStart_);
        const int got = str_->doGetChars(int(want), chunk_.data());
        chunkLen_ = got > 0 ? size_t(got) : 0;
        // A short read marks the stream as ended, so nothing more is read for this row or any
        // later one.
        if (chunkLen_ < want) ended_ = true;
    }
}

bool thinned_image_stream::next_row() {
    if (row_ >= keptHeight_) return false;
    // With a height of 1000 kept as 300, output row 1 takes input row 1*1000/300 = 3.
    const int wanted = int(int64_t(row_) * height_ / keptHeight_);
    ++row_;
    // Rows in between are read past (nothing to read once the stream is over).
    for (; inRow_ < wanted && !ended_; ++inRow_) {
        chunkStart_ = chunkLen_ = 0;
        read_to(inBytes_);
    }
    inRow_ = wanted + 1;
    chunkStart_ = chunkLen_ = 0;
    const uint64_t pixelBits = uint64_t(components_) * bits_;
    out_.assign((uint64_t(keptWidth_) * pixelBits + 7) / 8, 0);
    at_ = 0;
    const auto byte_at = [&](uint64_t i) -> unsigned char {
        read_to(i + 1);
        // Past the stream's end a short image reads as all bits set.
        return i >= chunkStart_ && i < chunkStart_ + chunkLen_ ? chunk_[i - chunkStart_] : 0xFF;
    };
    if (pixelBits % 8 == 0) {
        const uint64_t pixelBytes = pixelBits / 8;
        for (int j = 0; j < keptWidth_; ++j) {
            const uint64_t from = uint64_t(j) * width_ / keptWidth_ * pixelBytes;
            for (uint64_t b = 0; b < pixelBytes; ++b) out_[j * pixelBytes + b] = byte_at(from + b);
        }
    } else {
        for (int j = 0; j < keptWidth_; ++j) {
            const uint64_t col = uint64_t(j) * width_ / keptWidth_;
            for (uint64_t b = 0; b < pixelBits; ++b) {
                const uint64_t in = col * pixelBits + b;
                const int bit = (byte_at(in / 8) >> (7 - in % 8)) & 1;
                const uint64_t o = uint64_t(j) * pixelBits + b;
                out_[o / 8] |= static_cast<unsigned char>(bit << (7 - o % 8));
            }
        }
    }
    // Consumes the rest of the row, so the next call starts at the first byte of the following
    // row.
    read_to(inBytes_);
    return true;
}
