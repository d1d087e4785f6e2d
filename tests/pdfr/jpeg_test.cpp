// The page picture's JPEG: what the encoder writes from a picture's rows
// (quality 100, rows and channels in place, its own Huffman tables when
// asked), the worker thread that writes one page while the next is drawn,
// and the real engine's pictures of the corpus pages.
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>
#include <unistd.h>

#include "corpus.h"
#include "pdfr/jpeg_writer.h"
#include "poppler_setup.h"
#include "run_program.h"
#include "test_files.h"
#include "tk/tk_exception.h"

namespace {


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

// A picture of w x h pixels as the drawing device hands it over (B, G, R,
// unused), all `colour` (0x00RRGGBB) but the rectangle `box` (x0, y0, x1,
// y1) in `inner`.
page_pixels picture(int w, int h, uint32_t colour, const int (&box)[4] = {0, 0, 0, 0},
                    uint32_t inner = 0) {
    auto store = std::make_shared<std::vector<uint32_t>>(size_t(w) * h, colour);
    for (int y = box[1]; y < box[3]; ++y)
        for (int x = box[0]; x < box[2]; ++x) (*store)[size_t(y) * w + x] = inner;
    page_pixels p;
    p.width = w;
    p.height = h;
    p.stride = 4 * w;
    p.data = reinterpret_cast<const unsigned char*>(store->data());
    p.owner = store;
    return p;
}

// The bytes the page encoder writes for `p`.
std::vector<unsigned char> encoded(const page_pixels& p, bool optimize = false) {
    FILE* f = std::tmpfile();
    const int fd = dup(fileno(f));
    {
        jpeg_page_encoder encoder(optimize);
        encoder.submit(p, f);
        encoder.drain();
    }
    std::vector<unsigned char> bytes(size_t(lseek(fd, 0, SEEK_END)));
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(read(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return bytes;
}

constexpr uint32_t kWhite = 0xFFFFFF;

TEST(PictureJpeg, WhitePageDecodesToAll255WithQuality100Tables) {
    const Decoded d = decode_jpeg(encoded(picture(85, 110, kWhite)));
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

TEST(PictureJpeg, ColoursKeepTheirChannels) {
    const Decoded d = decode_jpeg(encoded(picture(16, 16, 0xFF0000)));  // red
    EXPECT_NEAR(d.samples[0], 255, 2);
    EXPECT_NEAR(d.samples[1], 0, 2);
    EXPECT_NEAR(d.samples[2], 0, 2);
}

TEST(PictureJpeg, GreyAndBitRastersAreEncoded) {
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

TEST(PictureJpeg, UnknownFormatIsAnInternalError) {
    const unsigned char px[3] = {0, 0, 0};
    try {
        write_raster_jpeg(1, 1, 255, 0x5037, px, stdout);
        FAIL() << "no exception";
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.level(), 2);
        EXPECT_STREQ(e.what(), "INTERNAL ERROR; invalid format in setup_jpeg_source_parameters()");
    }
}

TEST(PictureJpeg, RowsStraightFromTheStoreGiveTheBytesOfAnRgbCopy) {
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

TEST(PictureJpeg, PageEncoderWritesOnePictureAfterAnother) {
    // The second picture is handed over while the first may be in flight;
    // each picture's memory is the encoder's until it is written.
    const int box[4] = {10, 10, 40, 30};
    const auto want_a = encoded(picture(120, 50, 0xCC6633));
    const auto want_b = encoded(picture(64, 64, kWhite, box, 0x302010));
    FILE* fa = std::tmpfile();
    FILE* fb = std::tmpfile();
    const int da = dup(fileno(fa)), db = dup(fileno(fb));
    {
        jpeg_page_encoder encoder;
        encoder.submit(picture(120, 50, 0xCC6633), fa);
        encoder.submit(picture(64, 64, kWhite, box, 0x302010), fb);
        encoder.drain();
        encoder.submit(page_pixels(), nullptr);  // nothing in flight: harmless
    }
    for (auto [fd, want] : {std::pair{da, want_a}, std::pair{db, want_b}}) {
        std::vector<unsigned char> got(want.size() + 16);
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        got.resize(std::max<ssize_t>(0, read(fd, got.data(), got.size())));
        EXPECT_EQ(got, want);
        close(fd);
    }
}

TEST(PictureJpeg, OptimisedTablesKeepEveryPixelInFewerBytes) {
    // A page picture as the web-font pages have it: mostly white, a rule and
    // a grey block; once through the page encoder with its own tables.
    auto store = std::make_shared<std::vector<uint32_t>>(300 * 200, kWhite);
    for (int x = 20; x < 280; ++x) (*store)[50 * 300 + x] = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 40; x < 90; ++x) (*store)[y * 300 + x] = 0x808080;
    page_pixels p;
    p.width = 300;
    p.height = 200;
    p.stride = 1200;
    p.data = reinterpret_cast<const unsigned char*>(store->data());
    p.owner = store;
    const auto standard = encoded(p), optimised = encoded(p, true);
    EXPECT_LT(optimised.size(), standard.size() * 3 / 4);
    const Decoded a = decode_jpeg(standard), b = decode_jpeg(optimised);
    EXPECT_EQ(b.width, 300);
    EXPECT_EQ(b.height, 200);
    EXPECT_EQ(b.quant, a.quant);
    EXPECT_FALSE(b.progressive);
    EXPECT_EQ(b.samples, a.samples);
}

TEST(PictureJpeg, CoverageIsLaidOnWhiteAsTheRendererLaysItsPaper) {
    // Noisy colours under every coverage from none to full, odd sizes, a
    // stride wider than the row: the encoder, laying them on white itself,
    // writes the bytes of the picture the renderer lays on white paper.
    for (const auto [w, h] : {std::pair{1, 1}, std::pair{37, 11}, std::pair{256, 9}}) {
        auto bitmap = std::make_shared<SplashBitmap>(w, h, 16, splashModeXBGR8, true);
        ASSERT_TRUE(bitmap->getDataPtr() && bitmap->getAlphaPtr());
        uint32_t seed = 777;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* px = bitmap->getDataPtr() + size_t(y) * bitmap->getRowSize() + 4 * x;
                for (int c = 0; c < 4; ++c) {
                    seed = seed * 1103515245 + 12345;
                    px[c] = (seed >> 16) & 0xFF;
                }
                // Every coverage in turn, so 0 and 255 come up as often as any.
                bitmap->getAlphaPtr()[size_t(y) * w + x] = (y * w + x) % 256;
            }
        page_pixels drawn;
        drawn.width = w;
        drawn.height = h;
        drawn.stride = bitmap->getRowSize();
        drawn.data = bitmap->getDataPtr();
        drawn.coverage = bitmap->getAlphaPtr();
        drawn.owner = bitmap;
        const auto laid_by_encoder = encoded(drawn, true);

        SplashColor white = {255, 255, 255, 255};
        Splash(bitmap.get(), false).compositeBackground(white);
        page_pixels composited = drawn;
        composited.coverage = nullptr;
        EXPECT_EQ(laid_by_encoder, encoded(composited, true)) << w << " x " << h;
    }
}

TEST(PictureJpeg, WriteErrorOnTheWorkerIsThrownWhenDrained) {
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    jpeg_page_encoder encoder;
    encoder.submit(picture(300, 300, kWhite), full);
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

// The real engine on the shared corpus: every page gets a picture of the
// page's size in 100-dpi pixels (rounded), encoded at quality 100.
TEST(PictureCorpus, EveryPageGetsAFullSizeQuality100Picture) {
    namespace fs = std::filesystem;
    const fs::path corpus = test_support::corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    test_support::ensure_global_params();
    const fs::path tmp = test_support::make_temp_dir("picture_corpus");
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

}  // namespace
