// JPEG encoding of a raw raster through libjpeg.
//
// Units: pixels of the raster, top row first. Nothing throws: fatal errors
// end the process (see write_raster_jpeg).
#pragma once

#include <cstdio>

// Raster format codes: the PNM magic numbers "P1".."P6" read as big-endian
// 16-bit values.
constexpr int PNM_FORMAT_P1 = 0x5031;  // 1 bit per pixel, grey
constexpr int PNM_FORMAT_P2 = 0x5032;  // 1 byte per pixel, grey
constexpr int PNM_FORMAT_P3 = 0x5033;  // 3 bytes per pixel, R G B
constexpr int PNM_FORMAT_P4 = 0x5034;  // 1 bit per pixel, grey
constexpr int PNM_FORMAT_P5 = 0x5035;  // 1 byte per pixel, grey
constexpr int PNM_FORMAT_P6 = 0x5036;  // 3 bytes per pixel, R G B

// Encodes `height` rows of `width` pixels from `buffer` (top row first, rows
// packed without padding; bit rows take (width + 7) / 8 bytes, most
// significant bit first, a set bit is black) into `file` at quality 100.
// Samples run from 0 to `maxval` (1..255) and are rescaled to 0..255.
// Fatal errors (an unknown format code, libjpeg errors such as a failed
// write) print one line on standard error and end the process with status 1.
void write_raster_jpeg(int width, int height, int maxval, int format,
                       const unsigned char* buffer, FILE* file);
