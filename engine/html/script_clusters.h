// Clusters of shaped scripts: the characters a reader sees as one, which
// the page's text must never cut with a space or a span boundary.
//
// A cluster is a letter with the marks drawn on it (vowel signs, tone
// marks, points, harakat, nukta, anusvara) and, in the Indic scripts,
// Khmer and Myanmar, the letters a virama (or coeng) binds to it as a
// conjunct. The ranges are those of Unicode's combining marks of the
// scripts a PDF draws as shaped glyphs (Hebrew, Arabic, Syriac, Thaana,
// N'Ko, the Indic scripts, Sinhala, Thai, Lao, Tibetan, Myanmar, Khmer)
// and the generic combining blocks.
//
// Nothing here throws.
#pragma once

// Whether `c` is a combining mark (or a zero-width joiner) that belongs to
// the letter before it.
bool is_cluster_mark(char32_t c);

// Whether `c` is a virama or coeng: the letter after it joins its cluster.
bool is_virama(char32_t c);

// Whether character `c`, following `prev` in logical order, continues
// prev's cluster: a mark, or a letter after a virama.
bool continues_cluster(char32_t prev, char32_t c);

// Whether `c` is a letter or mark of a left-to-right script whose glyphs a
// PDF draws shaped, reordered and positioned by its font (the Indic scripts,
// Sinhala, Thai, Lao, Tibetan, Myanmar, Khmer): a browser shaping the text
// again in a font without those rules would not set the glyphs as printed.
bool is_shaped_letter(char32_t c);
