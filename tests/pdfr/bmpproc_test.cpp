// The page canvas: pixel areas, drawing operations, the format record and
// the JPEG it writes.
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <gtest/gtest.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "pdfr/BmpProc.h"
#include "corpus.h"
#include "pdfr/jpeg_writer.h"
#include "tk/tk_exception.h"
#include "needs.h"
#include "run_program.h"
#include "test_files.h"
#include "tk/tk_exception.h"
#include "poppler_setup.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A fresh white canvas of w x h, as the drawing device makes it per page.
struct Canvas {
    CBmpProc c;
    Canvas(int w, int h) {
        EXPECT_EQ(c.Create(w, h, 24), 1);
        const CBmpRect b = c.GetBounds();
        c.FillRect(kWhite, &b);
    }
    int count(uint32_t color) const {
        int n = 0;
        for (int y = 0; y < c.Height(); ++y)
            for (int x = 0; x < c.Width(); ++x) n += c.GetPixel(x, y) == color;
        return n;
    }
    int non_white() const { return c.Width() * c.Height() - count(kWhite); }
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> p;
        for (int y = 0; y < c.Height(); ++y)
            for (int x = 0; x < c.Width(); ++x) p.push_back(c.GetPixel(x, y));
        return p;
    }
};

struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<unsigned char> samples;   // top row first, RGB
    std::vector<std::vector<int>> quant;  // every quantisation table in use
    int hsamp[3] = {0}, vsamp[3] = {0};
    int comments = 0, exif = 0;
    bool jfif = false, progressive = false, arithmetic = false;
    J_COLOR_SPACE stored{};
};

Decoded decode_jpeg(const std::vector<unsigned char>& bytes) {
    Decoded d;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        d.comments += m->marker == JPEG_COM;
        d.exif += m->marker == JPEG_APP0 + 1;
    }
    d.jfif = cinfo.saw_JFIF_marker;
    d.progressive = cinfo.progressive_mode;
    d.arithmetic = cinfo.arith_code;
    d.stored = cinfo.jpeg_color_space;
    for (int i = 0; i < NUM_QUANT_TBLS; ++i)
        if (cinfo.quant_tbl_ptrs[i]) {
            d.quant.emplace_back();
            for (int k = 0; k < DCTSIZE2; ++k)
                d.quant.back().push_back(cinfo.quant_tbl_ptrs[i]->quantval[k]);
        }
    for (int i = 0; i < cinfo.num_components && i < 3; ++i) {
        d.hsamp[i] = cinfo.comp_info[i].h_samp_factor;
        d.vsamp[i] = cinfo.comp_info[i].v_samp_factor;
    }
    jpeg_start_decompress(&cinfo);
    d.width = cinfo.output_width;
    d.height = cinfo.output_height;
    d.components = cinfo.output_components;
    d.samples.resize(size_t(d.width) * d.height * d.components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &d.samples[size_t(cinfo.output_scanline) * d.width * d.components];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

// The bytes a stdio file holds after `write` wrote into it.
template <class Write>
std::vector<unsigned char> file_bytes(Write write) {
    FILE* f = std::tmpfile();
    write(f);
    std::fflush(f);
    std::vector<unsigned char> bytes(std::ftell(f));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

// Saves through a temporary stdio file, as the driver does, and returns the bytes.
std::vector<unsigned char> save_bytes(CBmpProc& c, int depth, int* result = nullptr) {
    return file_bytes([&](FILE* f) {
        const int r = c.Save(f, depth);
        if (result) *result = r;
    });
}

// ---- the JPEG ---------------------------------------------------------------

TEST(CanvasJpeg, WhitePageDecodesToAll255WithQuality100Tables) {
    Canvas page(85, 110);
    int result = 0;
    const Decoded d = decode_jpeg(save_bytes(page.c, 24, &result));
    EXPECT_NE(result, 0);
    ASSERT_EQ(d.width, 85);
    ASSERT_EQ(d.height, 110);
    ASSERT_EQ(d.components, 3);
    for (unsigned char s : d.samples) ASSERT_EQ(s, 255);
    // Quality 100: every quantiser is 1, in both the luma and chroma table.
    ASSERT_EQ(d.quant.size(), 2u);
    for (const auto& table : d.quant)
        for (int q : table) EXPECT_EQ(q, 1);
    // libjpeg's defaults: YCbCr with 2x2 luma sampling, JFIF, baseline Huffman,
    // and nothing else in the header.
    EXPECT_EQ(d.stored, JCS_YCbCr);
    EXPECT_EQ(d.hsamp[0], 2);
    EXPECT_EQ(d.vsamp[0], 2);
    EXPECT_EQ(d.hsamp[1], 1);
    EXPECT_EQ(d.vsamp[2], 1);
    EXPECT_TRUE(d.jfif);
    EXPECT_FALSE(d.progressive);
    EXPECT_FALSE(d.arithmetic);
    EXPECT_EQ(d.comments, 0);
    EXPECT_EQ(d.exif, 0);
}

// Rows are written top first, R G B, with the store's row padding dropped:
// a padding slip shears the picture, a row-order slip flips it.
TEST(CanvasJpeg, RowsKeepTheirPlaceWhateverThePadding) {
    for (int width : {4, 5, 6, 7}) {
        SCOPED_TRACE(width);
        Canvas page(width, 16);
        EXPECT_EQ(page.c.GetFormat()->biSizeImage, uint32_t(16 * ((24 * width + 31) / 32 * 4)));
        // Grey columns (chroma subsampling cannot blur them) and a black
        // top half.
        for (int x = 0; x < width; ++x) {
            const uint32_t g = 30 * x + 40;
            const CBmpRect col{x, 8, x + 1, 16};
            page.c.FillRect(g | g << 8 | g << 16, &col);
        }
        const CBmpRect top{0, 0, width, 8};
        page.c.FillRect(0, &top);
        const Decoded d = decode_jpeg(save_bytes(page.c, 24));
        ASSERT_EQ(d.width, width);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int want = y < 8 ? 0 : 30 * x + 40;
                    const int got = d.samples[(size_t(y) * width + x) * 3 + k];
                    ASSERT_NEAR(got, want, 2) << "x=" << x << " y=" << y;
                }
    }
}

TEST(CanvasJpeg, ColoursKeepTheirChannels) {
    Canvas page(16, 16);
    page.c.FillRect(0x0000FF);  // red in the low byte
    const Decoded d = decode_jpeg(save_bytes(page.c, 0));
    EXPECT_NEAR(d.samples[0], 255, 2);
    EXPECT_NEAR(d.samples[1], 0, 2);
    EXPECT_NEAR(d.samples[2], 0, 2);
}

TEST(CanvasJpeg, GreyAndBitRastersAreEncoded) {
    // Two bit rows: a set bit is black.
    const unsigned char bits[2] = {0xF0, 0x0F};
    FILE* f = std::tmpfile();
    write_raster_jpeg(8, 2, 1, PNM_FORMAT_P4, bits, f);
    std::vector<unsigned char> bytes(std::ftell(f));
    std::rewind(f);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    const Decoded d = decode_jpeg(bytes);
    ASSERT_EQ(d.components, 1);
    EXPECT_LT(d.samples[0], 40);
    EXPECT_GT(d.samples[7], 215);
    EXPECT_GT(d.samples[8], 215);
    EXPECT_LT(d.samples[15], 40);
}

TEST(CanvasJpeg, UnknownFormatIsAnInternalError) {
    const unsigned char px[3] = {0, 0, 0};
    try {
        write_raster_jpeg(1, 1, 255, 0x5037, px, stdout);
        FAIL() << "no exception";
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.level(), 2);
        EXPECT_STREQ(e.what(), "INTERNAL ERROR; invalid format in setup_jpeg_source_parameters()");
    }
}

TEST(CanvasJpeg, RowsStraightFromTheStoreGiveTheBytesOfAnRgbCopy) {
    // Odd sizes (partial MCUs, a stride wider than the row) and noisy pixels.
    for (const auto [w, h] : {std::pair{1, 1}, std::pair{17, 9}, std::pair{203, 61}}) {
        const int stride = 4 * w + 12;
        std::vector<unsigned char> store(size_t(stride) * h);
        std::vector<unsigned char> rgb;
        uint32_t seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245 + 12345;
                const uint32_t px = (seed >> 8) & 0xFFFFFF;
                std::memcpy(&store[size_t(y) * stride + 4 * x], &px, 4);
                rgb.insert(rgb.end(), {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)});
            }
        const auto direct = file_bytes([&](FILE* f) {
            const jpeg_outcome o = encode_xrgb_jpeg(w, h, store.data(), stride, f);
            EXPECT_FALSE(o.failed);
            EXPECT_TRUE(o.messages.empty());
        });
        const auto copied = file_bytes(
            [&](FILE* f) { write_raster_jpeg(w, h, 255, PNM_FORMAT_P6, rgb.data(), f); });
        EXPECT_EQ(direct, copied) << w << "x" << h;
    }
}

TEST(CanvasJpeg, PageEncoderWritesThePicturesOfSaveOnItsThread) {
    // Two canvases handed over one after the other, the first released by the
    // canvas (Clear) while its picture may still be in flight.
    CBmpProc a, b;
    ASSERT_EQ(a.Create(120, 50, 24), 1);
    ASSERT_EQ(b.Create(64, 64, 24), 1);
    a.FillRect(0x3366CC);
    const CBmpRect box{10, 10, 40, 30};
    b.FillRect(0x102030, &box);
    const auto want_a = save_bytes(a, 24), want_b = save_bytes(b, 24);
    FILE* fa = std::tmpfile();
    FILE* fb = std::tmpfile();
    const int da = dup(fileno(fa)), db = dup(fileno(fb));
    {
        jpeg_page_encoder encoder;
        encoder.submit(a.SaveDeferred(fa, 24), fa);
        a.Clear();
        encoder.submit(b.SaveDeferred(fb, 24), fb);
        encoder.drain();
        encoder.submit(nullptr, nullptr);  // nothing in flight: harmless
    }
    for (auto [fd, want] : {std::pair{da, want_a}, std::pair{db, want_b}}) {
        std::vector<unsigned char> got(want.size() + 16);
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        got.resize(std::max<ssize_t>(0, read(fd, got.data(), got.size())));
        EXPECT_EQ(got, want);
        close(fd);
    }
    EXPECT_EQ(b.GetFormat()->biBitCount, 24);
    EXPECT_EQ(b.SaveDeferred(nullptr, 24), nullptr);
}

TEST(CanvasJpeg, PagesDrawnIntoAFinishedPicturesMemoryEncodeAsOnFreshCanvases) {
    // The driver's page loop: each page's canvas is made white (reusing the
    // spare store when the size matches), drawn, submitted; after draining,
    // the finished store goes back as the spare. Sizes change on the way so
    // a spare of the wrong size must be passed over.
    struct Page {
        int w, h;
        uint32_t colour;
    };
    const Page pages[] = {{40, 30, 0x112233}, {40, 30, 0x445566}, {40, 30, 0x778899},
                          {25, 30, 0xAABBCC}, {40, 30, 0x0000FF}, {40, 30, 0x00FF00}};
    std::vector<std::vector<unsigned char>> want;
    for (const Page& p : pages) {
        Canvas fresh(p.w, p.h);
        const CBmpRect box{3, 4, 20, 17};
        fresh.c.FillRect(p.colour, &box);
        want.push_back(save_bytes(fresh.c, 24));
    }
    CBmpProc canvas;
    std::vector<int> fds;
    int reused = 0;
    {
        jpeg_page_encoder encoder;
        for (const Page& p : pages) {
            canvas.Clear();
            if (canvas.Reuse(p.w, p.h, 24))
                ++reused;
            else
                ASSERT_EQ(canvas.Create(p.w, p.h, 24), 1);
            EXPECT_EQ(canvas.GetBounds(), (CBmpRect{0, 0, p.w, p.h}));
            EXPECT_EQ(canvas.GetFormat()->biWidth, p.w);
            canvas.FillRect(kWhite);
            const CBmpRect box{3, 4, 20, 17};
            canvas.FillRect(p.colour, &box);
            encoder.drain();
            canvas.KeepSpare(encoder.take_finished());
            EXPECT_EQ(encoder.take_finished(), nullptr);
            FILE* f = std::tmpfile();
            fds.push_back(dup(fileno(f)));
            encoder.submit(canvas.SaveDeferred(f, 24), f);
        }
        encoder.drain();
    }
    // Pages 3 and 5 find the store of the page before last; page 4 and page
    // 6 are not the size of theirs.
    EXPECT_EQ(reused, 2);
    for (size_t i = 0; i < fds.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<unsigned char> got(want[i].size() + 16);
        ASSERT_EQ(lseek(fds[i], 0, SEEK_SET), 0);
        got.resize(std::max<ssize_t>(0, read(fds[i], got.data(), got.size())));
        EXPECT_EQ(got, want[i]);
        close(fds[i]);
    }
    canvas.Clear();
    EXPECT_EQ(canvas.Reuse(25, 30, 24), 0);
    EXPECT_FALSE(canvas.IsValid());
}

TEST(CanvasJpeg, OptimisedTablesKeepEveryPixelInFewerBytes) {
    // A page picture as the web-font pages have it: mostly white, a rule and
    // a grey block; once through the page encoder with its own tables.
    CBmpProc c;
    ASSERT_EQ(c.Create(300, 200, 24), 1);
    c.FillRect(kWhite);
    const CBmpRect rule{20, 50, 280, 51}, block{40, 100, 90, 160};
    c.FillRect(0x000000, &rule);
    c.FillRect(0x808080, &block);
    const auto standard = save_bytes(c, 24);
    FILE* f = std::tmpfile();
    const int fd = dup(fileno(f));
    {
        jpeg_page_encoder encoder(true);
        encoder.submit(c.SaveDeferred(f, 24), f);
        encoder.drain();
    }
    std::vector<unsigned char> optimised(standard.size() + 16);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    optimised.resize(std::max<ssize_t>(0, read(fd, optimised.data(), optimised.size())));
    close(fd);
    EXPECT_LT(optimised.size(), standard.size() * 3 / 4);
    const Decoded a = decode_jpeg(standard), b = decode_jpeg(optimised);
    EXPECT_EQ(b.width, 300);
    EXPECT_EQ(b.height, 200);
    EXPECT_EQ(b.quant, a.quant);
    EXPECT_FALSE(b.progressive);
    EXPECT_EQ(b.samples, a.samples);
}

TEST(CanvasJpeg, WriteErrorOnTheWorkerIsThrownWhenDrained) {
    CBmpProc c;
    ASSERT_EQ(c.Create(300, 300, 24), 1);
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    jpeg_page_encoder encoder;
    encoder.submit(c.SaveDeferred(full, 24), full);
    try {
        encoder.drain();
        FAIL() << "no exception";
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.level(), 1);
        EXPECT_NE(std::string(e.what()).find("Output file write error"), std::string::npos)
            << e.what();
    }
    encoder.drain();  // the failure is reported once
}

TEST(CanvasJpeg, WriteErrorOfASynchronousSaveIsThrown) {
    CBmpProc c;
    ASSERT_EQ(c.Create(300, 300, 24), 1);
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    EXPECT_THROW(c.Save(full, 24), tk_exception);
    std::fclose(full);
}

// ---- the format record and the canvas life cycle ---------------------------

TEST(CanvasFormat, RecordFollowsTheDepth) {
    struct Case {
        int depth;
        uint32_t compression;
        size_t table;
    };
    const Case cases[] = {{1, 0, 8},   {4, 0, 64}, {8, 0, 1024},
                          {16, 3, 12}, {24, 0, 0}, {32, 3, 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.depth);
        CBmpProc c;
        ASSERT_EQ(c.Create(7, 3, k.depth), 1);
        const bmp_info_header* h = c.GetFormat();
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, 7);
        EXPECT_EQ(h->biHeight, 3);
        EXPECT_EQ(h->biPlanes, 1);
        EXPECT_EQ(h->biBitCount, k.depth);
        EXPECT_EQ(h->biCompression, k.compression);
        EXPECT_EQ(h->biSizeImage, uint32_t(3 * ((k.depth * 7 + 31) / 32 * 4)));
        EXPECT_EQ(h->biClrUsed, 0u);
    }
}

TEST(CanvasFormat, BadDepthIsAnAssertion) {
    CBmpProc c;
    for (int depth : {0, 2, 15, 64}) {
        EXPECT_THROW(CBmpProc::IsValidDibFormat(depth), tk_mail_assertion);
        EXPECT_THROW(c.Create(4, 4, depth), tk_mail_assertion);
    }
    EXPECT_FALSE(c.IsValid());
}

TEST(CanvasFormat, SaveAtAnotherDepthReplacesTheRecordButKeepsTheColours) {
    Canvas page(9, 9);
    page.c.FillRect(0x00FF00);
    int result = 0;
    const Decoded d = decode_jpeg(save_bytes(page.c, 8, &result));
    EXPECT_NE(result, 0);
    EXPECT_EQ(page.c.GetFormat()->biBitCount, 8);
    EXPECT_EQ(page.c.GetFormat()->biSizeImage, 9u * 12u);
    EXPECT_NEAR(d.samples[1], 255, 2);
    EXPECT_NEAR(d.samples[0], 0, 2);
}

TEST(CanvasLifecycle, EmptyCanvasPaintsAndSavesNothing) {
    CBmpProc c;
    EXPECT_EQ(c.Create(0, 100, 24), 0);
    EXPECT_EQ(c.Create(100, 0, 24), 0);
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.GetBounds(), (CBmpRect{0, 0, 0, 0}));
    EXPECT_EQ(c.FillRect(0), 0);
    const CBmpPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    c.FillPolygon(tri, 3, WINDING, 1, 0);
    c.DrawLines(0, 0, 10, 10, 1, 0, PS_SOLID);
    const uint32_t px = 0;
    EXPECT_NE(c.DrawImage(32, 0, 1, 1, &px, 0, 0, 5, 5), 0);
    int result = 1;
    EXPECT_TRUE(save_bytes(c, 24, &result).empty());
    EXPECT_EQ(result, 0);
    c.Clear();  // clearing an empty canvas is fine
    EXPECT_EQ(c.Create(3, 2, 24), 1);
    EXPECT_EQ(c.GetBounds(), (CBmpRect{0, 0, 3, 2}));
    c.Clear();
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.Save(nullptr, 24), 0);
}

// ---- polygons and pixel areas -----------------------------------------------

TEST(CanvasPolygon, HoleUnderEvenOddFilledUnderWinding) {
    // A five-pointed star drawn in one stroke: its centre is wound twice.
    const CBmpPoint star[5] = {{50, 5}, {79, 95}, {2, 39}, {98, 39}, {21, 95}};
    for (int rule : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(rule);
        Canvas page(100, 100);
        page.c.FillPolygon(star, 5, rule, 1, 0x0000FF);
        EXPECT_EQ(page.c.GetPixel(50, 15), 0x0000FFu);  // a point of the star
        EXPECT_EQ(page.c.GetPixel(50, 55), rule == WINDING ? 0x0000FFu : kWhite);
        EXPECT_EQ(page.c.GetPixel(5, 5), kWhite);
    }
    // Two rings of the same direction: a hole only under even-odd.
    const CBmpPoint rings[8] = {{0, 0}, {20, 0}, {20, 20}, {0, 20},
                                {5, 5}, {15, 5}, {15, 15}, {5, 15}};
    const int counts[2] = {4, 4};
    const CBmpRegion eo = CBmpRegion::FromPolyPolygon(rings, counts, 2, ALTERNATE);
    const CBmpRegion nz = CBmpRegion::FromPolyPolygon(rings, counts, 2, WINDING);
    EXPECT_FALSE(eo.Contains(10, 10));
    EXPECT_TRUE(eo.Contains(2, 10));
    EXPECT_TRUE(nz.Contains(10, 10));
    EXPECT_EQ(nz, CBmpRegion::FromRect(0, 0, 20, 20));
}

TEST(CanvasPolygon, VerticesLieOnPixelCorners) {
    const CBmpPoint square[4] = {{2, 3}, {7, 3}, {7, 9}, {2, 9}};
    EXPECT_EQ(CBmpRegion::FromPolygon(square, 4, WINDING), CBmpRegion::FromRect(2, 3, 7, 9));
    // Degenerate polygons are accepted and cover nothing.
    Canvas page(10, 10);
    const CBmpPoint one[1] = {{4, 4}};
    page.c.FillPolygon(one, 1, WINDING, 1, 0);
    page.c.FillPolygon(square, 0, WINDING, 1, 0);
    page.c.FillPolygon(nullptr, 4, WINDING, 1, 0);
    EXPECT_EQ(page.non_white(), 0);
    // Points far off the page neither overflow nor hang.
    const CBmpPoint wild[3] = {{-2000000000, -2000000000}, {2000000000, 5}, {5, 2000000000}};
    page.c.FillPolygon(wild, 3, WINDING, 1, 0);
    EXPECT_EQ(page.c.GetPixel(5, 5), 0u);
}

TEST(CanvasClip, TwoDisjointRectanglesLetPaintThroughBoth) {
    Canvas page(40, 20);
    CBmpRegion clip = CBmpRegion::FromRect(2, 2, 8, 18);
    clip.Union(CBmpRegion::FromRect(30, 2, 36, 18));
    page.c.clipRegion = &clip;
    const CBmpPoint all[4] = {{0, 0}, {40, 0}, {40, 20}, {0, 20}};
    page.c.FillPolygon(all, 4, WINDING, 1, 0x00FF00);
    page.c.DrawLines(0, 19, 39, 0, 3, 0xFF0000, PS_SOLID);
    std::vector<uint32_t> tile(4, 0x00FF0000);  // red 2x2 picture (B, G, R, x bytes)
    page.c.DrawImage(32, 0, 2, 2, tile.data(), 0, 0, 40, 20);
    page.c.clipRegion = nullptr;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (!clip.Contains(x, y)) ASSERT_EQ(page.c.GetPixel(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(page.c.GetPixel(4, 4), 0x0000FFu);
    EXPECT_EQ(page.c.GetPixel(33, 15), 0x0000FFu);
    // The intersection of the union with a band keeps two pieces.
    clip.Intersect(CBmpRegion::FromRect(0, 5, 40, 6));
    EXPECT_EQ(clip.RectCount(), 2);
    EXPECT_EQ(clip.Bounds(), (CBmpRect{2, 5, 36, 6}));
    // FillRect ignores the clip.
    page.c.clipRegion = &clip;
    page.c.FillRect(0);
    page.c.clipRegion = nullptr;
    EXPECT_EQ(page.count(0), 40 * 20);
}

TEST(CanvasClip, EmptyClipPaintsNothing) {
    Canvas page(10, 10);
    const CBmpRegion none;
    page.c.clipRegion = &none;
    page.c.DrawLines(0, 5, 9, 5, 2, 0, PS_SOLID);
    const CBmpPoint all[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    page.c.FillPolygon(all, 4, WINDING, 1, 0);
    page.c.clipRegion = nullptr;
    EXPECT_EQ(page.non_white(), 0);
}

// ---- lines ------------------------------------------------------------------

TEST(CanvasLines, FlatCapsEndAtTheEndPoints) {
    Canvas page(40, 20);
    page.c.DrawLines(10, 5, 30, 5, 1, 0, PS_SOLID);
    EXPECT_EQ(page.c.GetPixel(10, 5), 0u);
    EXPECT_EQ(page.c.GetPixel(29, 5), 0u);
    EXPECT_EQ(page.c.GetPixel(9, 5), kWhite);
    EXPECT_EQ(page.c.GetPixel(31, 5), kWhite);
    EXPECT_EQ(page.c.GetPixel(20, 4), kWhite);
    EXPECT_EQ(page.c.GetPixel(20, 6), kWhite);

    page.c.DrawLines(10, 12, 30, 12, 3, 0xFF0000, PS_SOLID);
    for (int y : {11, 12, 13}) EXPECT_EQ(page.c.GetPixel(20, y), 0xFF0000u) << y;
    EXPECT_EQ(page.c.GetPixel(20, 10), kWhite);
    EXPECT_EQ(page.c.GetPixel(20, 14), kWhite);
    EXPECT_EQ(page.c.GetPixel(8, 12), kWhite);

    // A zero-length segment is accepted.
    page.c.DrawLines(3, 3, 3, 3, 1, 0, PS_SOLID);
}

TEST(CanvasLines, DashedStyleLeavesGaps) {
    Canvas solid(100, 5), dashed(100, 5);
    solid.c.DrawLines(0, 2, 100, 2, 1, 0, PS_SOLID);
    dashed.c.DrawLines(0, 2, 100, 2, 1, 0, PS_DASH);
    EXPECT_EQ(solid.count(0), 100);
    EXPECT_GT(dashed.count(0), 30);
    EXPECT_LT(dashed.count(0), 90);
}

// ---- pictures ---------------------------------------------------------------

// Pixels are bytes B, G, R, x, bottom row first.
uint32_t bgrx(uint32_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

TEST(CanvasImage, PureWhiteIsTransparentAlmostWhiteIsNot) {
    Canvas page(10, 10);
    page.c.FillRect(0x123456);
    const std::vector<uint32_t> white(4, bgrx(0xFFFFFF));
    page.c.DrawImage(32, 0, 2, 2, white.data(), 0, 0, 10, 10);
    EXPECT_EQ(page.count(0x123456), 100);

    const std::vector<uint32_t> almost(4, bgrx(0xFEFFFF));
    page.c.DrawImage(32, 0, 2, 2, almost.data(), 2, 2, 4, 4);
    EXPECT_EQ(page.count(0xFEFFFF), 16);
    EXPECT_EQ(page.c.GetPixel(2, 2), 0xFEFFFFu);
    EXPECT_EQ(page.c.GetPixel(6, 6), 0x123456u);

    EXPECT_EQ(page.c.DrawImage(32, 0, 2, 2, nullptr, 0, 0, 4, 4), 0);
    EXPECT_NE(page.c.DrawImage(32, 0, 2, 2, almost.data(), 0, 0, 0, 4), 0);
}

TEST(CanvasImage, BottomRowFirstAndAveraged) {
    Canvas page(4, 4);
    // 2x2 source: bottom row red, top row blue; drawn 1:1 at (1, 1).
    const uint32_t src[4] = {bgrx(0x0000FF), bgrx(0x0000FF), bgrx(0xFF0000), bgrx(0xFF0000)};
    page.c.DrawImage(32, 0, 2, 2, src, 1, 1, 2, 2);
    EXPECT_EQ(page.c.GetPixel(1, 1), 0xFF0000u);
    EXPECT_EQ(page.c.GetPixel(2, 2), 0x0000FFu);
    EXPECT_EQ(page.c.GetPixel(0, 0), kWhite);
    EXPECT_EQ(page.c.GetPixel(3, 3), kWhite);

    // Black and white halves shrunk to one pixel average to mid grey.
    Canvas one(1, 1);
    const uint32_t bw[2] = {bgrx(0), bgrx(0xFFFFFF)};
    one.c.DrawImage(32, 0, 2, 1, bw, 0, 0, 1, 1);
    const uint32_t g = one.c.GetPixel(0, 0) & 0xFF;
    EXPECT_GE(g, 127u);
    EXPECT_LE(g, 128u);
}

TEST(CanvasImage, OneBitSourceUsesWhiteAndTheMaskColour) {
    Canvas page(8, 2);
    // Rows padded to 4 bytes; bottom row first.
    const unsigned char bits[8] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    page.c.FillRect(0x00FF00);
    page.c.DrawImage(1, 0x0000FF, 8, 2, bits, 0, 0, 8, 2);
    EXPECT_EQ(page.c.GetPixel(0, 0), 0x00FF00u);  // index 0 is white: left alone
    EXPECT_EQ(page.c.GetPixel(7, 0), 0x0000FFu);
    EXPECT_EQ(page.c.GetPixel(0, 1), 0x0000FFu);
}

TEST(CanvasImage, PictureFarBeyondThePageOnlyPaintsThePage) {
    Canvas page(20, 20);
    const uint32_t px = bgrx(0x0000FF);
    page.c.DrawImage(32, 0, 1, 1, &px, -1000000, -1000000, 2000000, 2000000);
    EXPECT_EQ(page.count(0x0000FF), 400);
    page.c.DrawImage(32, 0, 1, 1, &px, 50, 50, 10, 10);  // wholly outside
}

// ---- text -------------------------------------------------------------------

std::vector<uint16_t> u16(const char* s) {
    std::vector<uint16_t> t;
    for (; *s; ++s) t.push_back(static_cast<unsigned char>(*s));
    return t;
}

TEST(CanvasText, RenderModes) {
    const auto text = u16("HIM");
    auto draw = [&](int mode) {
        auto page = std::make_unique<Canvas>(80, 40);
        page->c.DrawString(5, 30, text.data(), int(text.size()), "Arial", 24, 24, true, false,
                           0x000000, 0x0000FF, mode, 0.0, false);
        return page;
    };
    EXPECT_GT(draw(0)->count(0), 50);
    for (int mode : {3, 7, 8, -1}) EXPECT_EQ(draw(mode)->non_white(), 0) << mode;
    // Stroked outlines in the stroke colour.
    EXPECT_GT(draw(1)->count(0x0000FF), 20);
    EXPECT_GT(draw(2)->count(0x0000FF), 20);
    // Mode 1 paints glyph interiors white over what was below.
    Canvas under(80, 40);
    under.c.FillRect(0x00FF00);
    under.c.DrawString(5, 30, text.data(), int(text.size()), "Arial", 24, 24, true, false, 0,
                       0x0000FF, 1, 0.0, false);
    EXPECT_GT(under.count(kWhite), 20);
    // Mode 6: outline in the stroke colour, interior hatched with horizontal
    // lines of the fill colour that leave the rows between them alone.
    {
        const auto page = draw(6);
        EXPECT_GT(page->count(0x0000FF), 20);
        std::set<int> phases;
        int hatch = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                if (page->c.GetPixel(x, y) == 0) {
                    phases.insert(y % 8);
                    ++hatch;
                }
        EXPECT_GT(hatch, 5);
        EXPECT_EQ(phases.size(), 1u);
    }
    // Missing text or face, or an empty run: nothing.
    Canvas page(80, 40);
    page.c.DrawString(5, 30, text.data(), 0, "Arial", 24, 24, false, false, 0, 0, 0, 0, false);
    page.c.DrawString(5, 30, nullptr, 3, "Arial", 24, 24, false, false, 0, 0, 0, 0, false);
    page.c.DrawString(5, 30, text.data(), 3, nullptr, 24, 24, false, false, 0, 0, 0, 0, false);
    EXPECT_EQ(page.non_white(), 0);
}

TEST(CanvasText, AngleIsRoundedToWholeDegrees) {
    const auto text = u16("Wide text");
    auto draw = [&](double angle) {
        Canvas page(160, 160);
        page.c.DrawString(40, 80, text.data(), int(text.size()), "Times New Roman", 20, 20, false,
                          false, 0, 0, 0, angle, false);
        return page.pixels();
    };
    const auto level = draw(0.0);
    EXPECT_EQ(draw(-0.6), level);   // trunc(-0.1) = 0
    EXPECT_EQ(draw(359.6), level);  // 360 -> rotation 3600 -> 0
    EXPECT_EQ(draw(0.4), level);
    EXPECT_NE(draw(1.0), level);
    // 90 degrees counter-clockwise: the run goes up the page from the origin.
    Canvas page(160, 160);
    page.c.DrawString(80, 120, text.data(), int(text.size()), "Times New Roman", 20, 20, false,
                      false, 0, 0, 0, 90.0, false);
    int above = 0, below = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            if (page.c.GetPixel(x, y) != kWhite) (y < 120 ? above : below)++;
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);
}

TEST(CanvasText, ClipLimitsText) {
    const auto text = u16("MMMM");
    Canvas page(100, 40);
    const CBmpRegion clip = CBmpRegion::FromRect(0, 0, 30, 40);
    page.c.clipRegion = &clip;
    page.c.DrawString(2, 30, text.data(), 4, "Arial", 24, 24, false, false, 0, 0, 0, 0, false);
    page.c.clipRegion = nullptr;
    int inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (page.c.GetPixel(x, y) != kWhite) {
                ASSERT_LT(x, 30);
                ++inside;
            }
    EXPECT_GT(inside, 20);
}

}  // namespace

namespace {

std::vector<uint32_t> draw_run(const std::vector<uint16_t>& text, const char* face, bool vertical) {
    Canvas page(120, 120);
    page.c.DrawString(50, 60, text.data(), int(text.size()), face, 30, 30, false, false, 0, 0, 0,
                      0.0, vertical);
    return page.pixels();
}

}  // namespace

// Vertical text turns to the "@" face (and its shifted origin) only when it
// starts with vertical-form punctuation or a full-width form.
TEST(CanvasText, VerticalPunctuationTakesTheVerticalFace) {
    const std::vector<uint16_t> fullwidthA = {0xFF21};
    const std::vector<uint16_t> kanji = {0x65E5};
    const auto upright = draw_run(fullwidthA, "MS Mincho", false);
    EXPECT_NE(std::count(upright.begin(), upright.end(), kWhite), 120 * 120);
    EXPECT_NE(draw_run(fullwidthA, "MS Mincho", true), upright);
    EXPECT_EQ(draw_run(kanji, "@MS Mincho", true), draw_run(kanji, "MS Mincho", false));
}

// The real engine on the shared corpus: every page gets a picture of the
// page's size in 100-dpi pixels (rounded), encoded at quality 100.
TEST(CanvasCorpus, EveryPageGetsAFullSizeQuality100Picture) {
    namespace fs = std::filesystem;
    const fs::path corpus = test_support::corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    test_support::ensure_global_params();
    const fs::path tmp = test_support::make_temp_dir("canvas_corpus");
    ASSERT_FALSE(tmp.empty());
    int pages = 0;
    for (const fs::path& pdf : test_support::corpus_pdfs()) {
        SCOPED_TRACE(pdf.filename().string());
        std::string pswd;
        auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(pdf.c_str()));
        if (!doc->isOk()) {
            pswd = "openpassword";  // the corpus's one locked file
            doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(pdf.c_str()),
                                           GooString(pswd), GooString(pswd));
        }
        if (!doc->isOk()) continue;
        const fs::path dest = tmp / pdf.stem();
        std::string out;
        ASSERT_EQ(test_support::run_halvane("'--src=" + pdf.string() + "' '--dest=" +
                                                dest.string() + "' '--pswd=" + pswd + "'",
                                            out, true),
                  0)
            << out;
        for (int p = 1; p <= doc->getNumPages(); ++p) {
            SCOPED_TRACE(p);
            double w = doc->getPageCropWidth(p) * 100 / 72,
                   h = doc->getPageCropHeight(p) * 100 / 72;
            if (doc->getPageRotate(p) % 180 != 0) std::swap(w, h);
            char name[32];
            std::snprintf(name, sizeof name, "page_%03d.jpg", p);
            std::ifstream in(dest / name, std::ios::binary);
            const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                                   std::istreambuf_iterator<char>());
            ASSERT_GT(bytes.size(), 0u);
            const Decoded d = decode_jpeg(bytes);
            EXPECT_EQ(d.width, int(w + 0.5));
            EXPECT_EQ(d.height, int(h + 0.5));
            for (const auto& table : d.quant)
                for (int q : table) ASSERT_EQ(q, 1);
            ++pages;
        }
    }
    fs::remove_all(tmp);
    EXPECT_GT(pages, 0);
}

// End points far off the page keep their edges' and segments' directions.
TEST(CanvasPolygon, FarVerticesKeepTheirSlopes) {
    Canvas page(100, 100);
    // Below the line y = x / 2 that runs through (200000, 100000).
    const CBmpPoint tri[3] = {{0, 0}, {200000, 100000}, {0, 100000}};
    page.c.FillPolygon(tri, 3, WINDING, 1, 0x0000FF);
    EXPECT_EQ(page.c.GetPixel(40, 30), 0x0000FFu);
    EXPECT_EQ(page.c.GetPixel(40, 15), kWhite);
    Canvas lines(100, 100);
    lines.c.DrawLines(0, 0, 2000000, 1000000, 1, 0, PS_SOLID);
    EXPECT_EQ(lines.c.GetPixel(40, 20), 0u);
    EXPECT_EQ(lines.c.GetPixel(40, 40), kWhite);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (lines.c.GetPixel(x, y) == 0)
                ASSERT_NEAR(y + 0.5, (x + 0.5) / 2, 1.5) << x << "," << y;
}

// The PostScript base names draw in the screen's metric twins.
TEST(CanvasText, BaseFontNamesTakeTheScreenFaces) {
    const auto text = u16("Hg");
    EXPECT_EQ(draw_run(text, "Helvetica", false), draw_run(text, "Arial", false));
    EXPECT_EQ(draw_run(text, "Times", false), draw_run(text, "Times New Roman", false));
    EXPECT_NE(draw_run(text, "Times", false), draw_run(text, "Arial", false));
}

// Characters the face lacks come from a face that has them, as on a screen
// with linked fonts, instead of as empty boxes.
TEST(CanvasText, MissingCharactersComeFromAFaceThatHasThem) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(":charset=65e5"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string family;
    FcCharSet* has = nullptr;
    FcChar8* name = nullptr;
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
        FcCharSetHasChar(has, 0x65E5) &&
        FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        family = reinterpret_cast<const char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    if (family.empty())
        SKIP_FOR_MISSING("no installed font has U+65E5 (fonts-droid-fallback missing)");
    const std::vector<uint16_t> kanji = {0x65E5};
    EXPECT_EQ(draw_run(kanji, "Arial", false), draw_run(kanji, family.c_str(), false));
    EXPECT_NE(draw_run(kanji, "Arial", false), draw_run({0x65E6}, "Arial", false));
}

// In the vertical face full-width letters stand upright in the column while
// brackets lie on their side, as a column of text shows them.
TEST(CanvasText, VerticalFaceKeepsLettersUprightAndTurnsBrackets) {
    auto box = [](uint16_t c) {
        Canvas page(120, 120);
        page.c.DrawString(60, 30, &c, 1, "MS Mincho", 40, 40, false, false, 0, 0, 0, 0.0, true);
        CBmpRect b{120, 120, -1, -1};
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                if ((page.c.GetPixel(x, y) & 0xFF) < 128) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x + 1);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y + 1);
                }
        return b;
    };
    const CBmpRect letterI = box(0xFF29);  // Ｉ
    const CBmpRect paren = box(0xFF08);    // （
    ASSERT_GT(letterI.right, letterI.left);
    ASSERT_GT(paren.right, paren.left);
    EXPECT_GT(letterI.bottom - letterI.top, letterI.right - letterI.left);
    EXPECT_GT(paren.right - paren.left, paren.bottom - paren.top);
}

namespace {

// Rows of a pseudo-random picture made on request; counts what was asked.
class CountingRows : public CBmpRowSource {
public:
    CountingRows(int w, bool bottomUp, int h) : w_(w), h_(h), bottomUp_(bottomUp) {}
    static uint32_t at(int x, int yTop) {
        return (uint32_t(x * 37 + yTop * 11) * 2654435761u) >> 8;
    }
    bool NextRow(bool wanted) override {
        ++rows;
        if (wanted) ++wantedRows;
        ++row_;
        return false;
    }
    void Pixels(int from, int count, uint32_t* out) override {
        pixels += count;
        const int yTop = bottomUp_ ? h_ - row_ : row_ - 1;
        for (int i = 0; i < count; ++i) out[i] = at(from + i, yTop) & 0xFFFFFF;
    }
    long rows = 0, wantedRows = 0, pixels = 0;

private:
    int w_, h_, row_ = 0;
    bool bottomUp_;
};

}  // namespace

TEST(CanvasPictureRows, RowByRowInEitherOrderMatchesTheWholeBuffer) {
    // The same 53 x 41 picture, scaled up, down and clipped, drawn from a
    // whole buffer and from rows delivered top first and bottom first.
    const int w = 53, h = 41;
    std::vector<uint32_t> buffer(size_t(w) * h);  // B, G, R, x; bottom row first
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t rgb = CountingRows::at(x, y) & 0xFFFFFF;
            buffer[size_t(h - 1 - y) * w + x] = rgb;  // 0x00RRGGBB is B, G, R, x in memory
        }
    struct {
        int x, y, dw, dh;
    } const boxes[] = {{3, 4, 20, 15}, {0, 0, 90, 70}, {-30, 10, 200, 17}, {5, -40, 33, 100}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(std::to_string(b.dw) + "x" + std::to_string(b.dh));
        Canvas whole(80, 60), top(80, 60), bottom(80, 60);
        whole.c.DrawImage(32, 0, w, h, buffer.data(), b.x, b.y, b.dw, b.dh);
        CountingRows down(w, false, h), up(w, true, h);
        top.c.DrawImageRows(w, h, down, false, b.x, b.y, b.dw, b.dh);
        bottom.c.DrawImageRows(w, h, up, true, b.x, b.y, b.dw, b.dh);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                ASSERT_EQ(top.c.GetPixel(x, y), whole.c.GetPixel(x, y)) << x << "," << y;
                ASSERT_EQ(bottom.c.GetPixel(x, y), whole.c.GetPixel(x, y)) << x << "," << y;
            }
    }
}

TEST(CanvasPictureRows, OnlyTheRowsThatShowAreConverted) {
    // A 1000 x 100000 picture squeezed into 10 x 100 pixels of which a clip
    // lets the top 20 rows show: rows below them are never asked for, those
    // above are passed over, and every wanted row is converted once.
    Canvas page(10, 100);
    CBmpRegion clip = CBmpRegion::FromRect(0, 0, 10, 20);
    page.c.clipRegion = &clip;
    CountingRows rows(1000, false, 100000);
    page.c.DrawImageRows(1000, 100000, rows, false, 0, 0, 10, 100);
    page.c.clipRegion = nullptr;
    EXPECT_EQ(rows.rows, 20000);
    EXPECT_EQ(rows.wantedRows, 20000);
    EXPECT_EQ(rows.pixels, 20000L * 1000);
    // Clipped to the bottom 20 rows and delivered top first, the rows above
    // are passed over without their pixels.
    CBmpRegion low = CBmpRegion::FromRect(0, 80, 10, 100);
    page.c.clipRegion = &low;
    CountingRows rows2(1000, false, 100000);
    page.c.DrawImageRows(1000, 100000, rows2, false, 0, 0, 10, 100);
    page.c.clipRegion = nullptr;
    EXPECT_EQ(rows2.rows, 100000);
    EXPECT_EQ(rows2.wantedRows, 20000);
    EXPECT_EQ(rows2.pixels, 20000L * 1000);
}

namespace {

// A one-colour mask of w x h bits made on request (stored rows of `dataRows`
// first rows, then no more data); counts the rows asked for.
class MaskBits : public CBmpMaskRowSource {
public:
    MaskBits(int w, int dataRows, uint8_t (*pattern)(int byte, int row))
        : row_(size_t((w + 7) / 8)), dataRows_(dataRows), pattern_(pattern) {}
    const uint8_t* NextMaskRow() override {
        ++asked;
        if (r_ >= dataRows_) return nullptr;
        for (size_t i = 0; i < row_.size(); ++i) row_[i] = pattern_(int(i), r_);
        ++r_;
        return row_.data();
    }
    bool set(int c, int r) const {
        return r < dataRows_ && (pattern_(c / 8, r) >> (7 - c % 8)) & 1;
    }
    int asked = 0;

private:
    std::vector<uint8_t> row_;
    int dataRows_, r_ = 0;
    uint8_t (*pattern_)(int, int);
};

uint8_t noisy_bits(int byte, int row) {
    return uint8_t((uint32_t(byte * 131 + row * 71) * 2654435761u) >> 24);
}

// The same mask turned by hand, for DrawImageRows: page row y is stored
// column y (from the bottom when columnsBottomUp), page column x stored row x
// (from the right when rowsRightToLeft).
class TurnedByHand : public CBmpRowSource {
public:
    TurnedByHand(const MaskBits& m, int w, int h, bool rightToLeft, bool bottomUp, uint32_t colour)
        : m_(m), w_(w), h_(h), rightToLeft_(rightToLeft), bottomUp_(bottomUp), colour_(colour) {}
    bool NextRow(bool) override {
        ++y_;
        return false;
    }
    void Pixels(int from, int count, uint32_t* out) override {
        const int c = bottomUp_ ? w_ - y_ : y_ - 1;
        for (int i = 0; i < count; ++i) {
            const int r = rightToLeft_ ? h_ - 1 - (from + i) : from + i;
            out[i] = m_.set(c, r) ? colour_ : 0xFFFFFFu;
        }
    }

private:
    const MaskBits& m_;
    int w_, h_;
    bool rightToLeft_, bottomUp_;
    uint32_t colour_;
    int y_ = 0;
};

}  // namespace

TEST(CanvasTurnedMask, MatchesTheMaskTurnedByHandWithinOneLevel) {
    // A 45 x 29 mask whose data ends after 25 rows, in the four turns and
    // mirrors, scaled up, down, partly off the canvas and under a clip.
    const int w = 45, h = 29;
    const uint32_t colour = 0x3080C0;
    struct {
        int x, y, dw, dh;
        bool clip;
    } const boxes[] = {{3, 4, 20, 15, false},
                       {0, 0, 90, 70, false},
                       {-30, 10, 200, 17, false},
                       {5, -40, 33, 100, true},
                       {12, 3, 7, 5, true}};
    for (const auto& b : boxes)
        for (int turn = 0; turn < 4; ++turn) {
            const bool rightToLeft = turn & 1, bottomUp = turn & 2;
            SCOPED_TRACE(std::to_string(b.dw) + "x" + std::to_string(b.dh) + " turn " +
                         std::to_string(turn));
            Canvas turned(80, 60), byHand(80, 60);
            CBmpRegion clip = CBmpRegion::FromRect(10, 0, 60, 30);
            clip.Union(CBmpRegion::FromRect(0, 40, 20, 60));
            if (b.clip) turned.c.clipRegion = byHand.c.clipRegion = &clip;
            MaskBits bits(w, 25, noisy_bits), reference(w, 25, noisy_bits);
            turned.c.DrawTurnedMask(w, h, bits, rightToLeft, bottomUp, colour, b.x, b.y, b.dw,
                                    b.dh);
            TurnedByHand rows(reference, w, h, rightToLeft, bottomUp, colour);
            byHand.c.DrawImageRows(h, w, rows, false, b.x, b.y, b.dw, b.dh);
            int painted = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 80; ++x) {
                    const uint32_t p = turned.c.GetPixel(x, y), q = byHand.c.GetPixel(x, y);
                    painted += p != kWhite;
                    for (int shift = 0; shift < 24; shift += 8)
                        ASSERT_LE(std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)), 1)
                            << x << "," << y;
                }
            EXPECT_GT(painted, 0);
            EXPECT_EQ(bits.asked, 26);  // 25 rows with data, then the end
        }
}

TEST(CanvasTurnedMask, CostsTheRowsItHoldsNotTheSizeItDeclares) {
    // A mask declaring a million stored rows of a million bits, of which two
    // rows hold data: both land in the first two page columns (one stored
    // row per page column), the first painted all down, the second only its
    // top half; nothing else is painted and no row after the data is asked
    // for. Drawn the generic way this would average 10^12 samples.
    const int million = 1000000;
    auto two_rows = [](int byte, int row) -> uint8_t {
        return row == 0 || byte < million / 16 ? 0xFF : 0x00;
    };
    MaskBits bits(million, 2, two_rows);
    Canvas page(10, 100);
    page.c.DrawTurnedMask(million, million, bits, false, false, 0x000000, 0, 0, million, 100);
    EXPECT_EQ(bits.asked, 3);
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(page.c.GetPixel(0, y), 0u) << y;
        EXPECT_EQ(page.c.GetPixel(1, y), y < 50 ? 0u : kWhite) << y;
        for (int x = 2; x < 10; ++x) ASSERT_EQ(page.c.GetPixel(x, y), kWhite) << x << "," << y;
    }
}
