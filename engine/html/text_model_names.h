// The names of the text model's classes that Poppler uses too.
//
// Poppler's own text analysis (TextOutputDev, run by reading_order_device)
// has classes named TextFontInfo, TextWord and TextPage. Two classes of one
// name in one program make the linker take one's functions for the other's
// (Poppler's TextPage then runs our clear()). Ours therefore live in a
// namespace of their own, and these declarations bring the plain names back
// for the engine's code. Declare them through this header, never as a bare
// "class TextPage;".
#pragma once

namespace halvane_text {
class TextFontInfo;
class TextWord;
class TextPage;
}  // namespace halvane_text

using halvane_text::TextFontInfo;
using halvane_text::TextPage;
using halvane_text::TextWord;
