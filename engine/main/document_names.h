// What a document says about itself for the pages' heads: its title and its
// language. Texts are UTF-8; "" when the document does not say.
#pragma once

#include <string>

class PDFDoc;

// The Info dictionary's /Title, else the XMP metadata's dc:title (its first
// entry), blanks at both ends and control characters removed; "" when
// neither holds text.
std::string pdf_document_title(PDFDoc& doc);

// The catalog's /Lang when it looks like a language tag (letters, digits
// and hyphens, as "de-CH"); "" otherwise.
std::string pdf_document_language(PDFDoc& doc);

// The title from XMP packet `xmp`: the text of the first rdf:li inside
// dc:title (or dc:title's own text), entities decoded; "" when there is none.
std::string xmp_title(const std::string& xmp);
