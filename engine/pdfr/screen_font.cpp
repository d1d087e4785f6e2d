/*
 * Gives every screen font query an empty answer: no font is ever found, faces are null, glyph
 * indices, advances and widths are zero, a face name comes back as the bytes it was given, a
 * cp1252 byte maps to its own value, and clearing the cache does nothing.
 */
#include "screen_font.h"

struct screen_font::impl {};

screen_font::~screen_font() { delete impl_; }
cairo_font_face_t* screen_font::cairo_face() const { return nullptr; }
FT_Face screen_font::ft_face() const { return nullptr; }
unsigned screen_font::glyph_index(uint32_t) const { return 0; }
int screen_font::advance(uint32_t) const { return 0; }
int screen_font::text_width(const char*, size_t) const { return 0; }
int screen_font::text_width_utf16(const uint16_t*, size_t) const { return 0; }

const screen_font* screen_font_get(const std::string&, int, int, bool) { return nullptr; }
const screen_font* screen_font_system() { return nullptr; }
std::string screen_font_face_name(const std::string& face_bytes) { return face_bytes; }
uint32_t screen_font_cp1252(unsigned char byte) { return byte; }
void screen_font_cache_clear() {}
