#include "main/pdf_document.h"

#include <Error.h>
#include <ErrorCodes.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Page.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <XRef.h>
#include <goo/GooString.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tk/tk_exception.h"
#include "tk/tk_trace.h"

const char* const pdf_cannot_read_message =
    "The program cannot read PDF document. It might be corrupted or\n"
    "does not comply with Adobe PDF format.";

namespace {

pdf_image_fault_watch* active_watch = nullptr;

void discard_diagnostic(ErrorCategory, Goffset, const char* msg) { note_pdf_diagnostic(msg); }

[[noreturn]] void fail(const std::string& trace_line, const char* message) {
    tk_trace(2, "%s", trace_line.c_str());
    throw tk_exception(message, 1);
}

// The encryption dictionary must name a security handler this engine can
// use, with entries of the right kind; Poppler is more forgiving (it takes a
// malformed Standard dictionary for no encryption at all), which would turn
// an unreadable document into pages of garbage.
void check_encryption(PDFDoc& doc) {
    XRef* xref = doc.getXRef();
    if (!xref) return;
    Object encrypt = xref->getTrailerDict()->dictLookup("Encrypt");
    if (!encrypt.isDict()) return;
    Object filter = encrypt.dictLookup("Filter");
    if (!filter.isName()) fail("Unknown security handler '?\?\?'", pdf_cannot_read_message);
    if (!filter.isName("Standard"))
        fail(std::string("Unknown security handler '") + filter.getName() + "'",
             pdf_cannot_read_message);
    // Streams and strings left in clear (only embedded files encrypted):
    // the pages read like those of an unencrypted document.
    if (!doc.isEncrypted() && encrypt.dictLookup("StmF").isName("Identity") &&
        encrypt.dictLookup("StrF").isName("Identity"))
        return;
    Object v = encrypt.dictLookup("V"), r = encrypt.dictLookup("R"), o = encrypt.dictLookup("O"),
           u = encrypt.dictLookup("U"), p = encrypt.dictLookup("P");
    Object id = xref->getTrailerDict()->dictLookup("ID");
    Object id0 = id.isArray() && id.arrayGetLength() > 0 ? id.arrayGet(0) : Object();
    if (!v.isInt() || !r.isInt() || !o.isString() || !u.isString() || !p.isInt() || !id.isArray() ||
        !id0.isString())
        fail("Weird encryption info", pdf_cannot_read_message);
    const int version = v.getInt(), revision = r.getInt();
    // Revisions 5 and 6 (AES-256) carry 48-byte keys, the older ones 32.
    const int key_length = revision >= 5 ? 48 : 32;
    if (o.getString()->getLength() < key_length || u.getString()->getLength() < key_length)
        fail("Weird encryption info", pdf_cannot_read_message);
    if (version < 1 || version > 5 || version == 3 || revision < 2 || revision > 6) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "Unsupported version/revision (%d/%d) of Standard security handler", version,
                      revision);
        fail(line, pdf_cannot_read_message);
    }
}

// A page tree that is really empty: the catalog's /Pages has an empty /Kids.
bool page_tree_is_empty(PDFDoc& doc) {
    Object catalog = doc.getXRef()->getCatalog();
    if (!catalog.isDict()) return false;
    Object pages = catalog.dictLookup("Pages");
    if (!pages.isDict()) return false;
    Object kids = pages.dictLookup("Kids");
    return kids.isArray() && kids.arrayGetLength() == 0;
}

// Poppler opens a document whose page tree is broken and then finds no page
// in it (or counts none); such a document cannot be converted, unlike one
// whose page tree is empty on purpose.
void check_pages(PDFDoc& doc) {
    const int n = doc.getNumPages();
    if (n <= 0) {
        if (!page_tree_is_empty(doc)) fail("Couldn't read page catalog", pdf_cannot_read_message);
        return;
    }
    for (int i = 1; i <= n; ++i)
        if (doc.getPage(i)) return;
    fail("Couldn't read page catalog", pdf_cannot_read_message);
}

// Whether the image XObjects a resource dictionary names (and, through its
// forms, their resources, to a depth of `depth`) include one whose colour
// map cannot be built from its colour space and bits per component.
bool resources_hold_bad_colour_map(Dict* resources, GfxState* state, std::set<int>& seen,
                                   int depth) {
    if (!resources || depth > 20) return false;
    Object xobjects = resources->lookup("XObject");
    if (!xobjects.isDict()) return false;
    for (int i = 0; i < xobjects.dictGetLength(); ++i) {
        const Object& ref = xobjects.getDict()->getValNF(i);
        if (ref.isRef() && !seen.insert(ref.getRefNum()).second) continue;
        Object xobject = xobjects.getDict()->getVal(i);
        if (!xobject.isStream()) continue;
        Dict* dict = xobject.streamGetDict();
        Object subtype = dict->lookup("Subtype");
        if (subtype.isName("Form")) {
            Object inner = dict->lookup("Resources");
            if (inner.isDict() &&
                resources_hold_bad_colour_map(inner.getDict(), state, seen, depth + 1))
                return true;
            continue;
        }
        if (!subtype.isName("Image")) continue;
        Object mask = dict->lookup("ImageMask");
        if (mask.isBool() && mask.getBool()) continue;
        Object bits = dict->lookup("BitsPerComponent");
        Object space = dict->lookup("ColorSpace");
        // Sizes and depths that are missing, and colour spaces that are,
        // fail before there is a colour map to build.
        if (!bits.isInt() || space.isNull()) continue;
        // A name other than a device space's may be one of the resources'.
        if (space.isName()) {
            Object named = resources->lookup("ColorSpace");
            Object found = named.isDict() ? named.dictLookup(space.getName()) : Object(objNull);
            if (!found.isNull()) space = std::move(found);
        }
        // A colour space that cannot be made leaves nothing to build a map from.
        GfxColorSpace* colourSpace = GfxColorSpace::parse(nullptr, &space, nullptr, state);
        if (!colourSpace) return true;
        Object decode = dict->lookup("Decode");
        GfxImageColorMap map(bits.getInt(), &decode, colourSpace);  // owns colourSpace
        if (!map.isOk()) return true;
    }
    return false;
}

}  // namespace

bool pdf_page_has_bad_colour_map(PDFDoc& doc, int page_number) {
    Page* page = doc.getPage(page_number);
    if (!page) return false;
    PDFRectangle box(0, 0, 1, 1);
    GfxState state(72, 72, &box, 0, false);
    std::set<int> seen;
    return resources_hold_bad_colour_map(page->getResourceDict(), &state, seen, 0);
}

void install_pdf_error_callback() { setErrorCallback(&discard_diagnostic); }

void note_pdf_diagnostic(const char* message) {
    if (active_watch && message && std::strstr(message, "Bad image parameters"))
        active_watch->bad_image_seen_ = true;
}

pdf_image_fault_watch::pdf_image_fault_watch() {
    TK_ASSERT(!active_watch);
    active_watch = this;
}

pdf_image_fault_watch::~pdf_image_fault_watch() { active_watch = nullptr; }

namespace {

// Files up to this size are read into memory whole; larger ones (mostly
// scans and pictures, where reading costs little beside decoding) are read
// through Poppler's file stream, so that their bytes take no room from the
// memory budget.
constexpr long kWholeFileLimit = 64L << 20;

// The bytes of a whole file, held for as long as the stream over them lives
// (the document's base stream lives as long as the document).
struct file_bytes {
    std::vector<char> bytes;
};
class whole_file_stream : private file_bytes, public MemStream {
public:
    explicit whole_file_stream(std::vector<char> b)
        : file_bytes{std::move(b)},
          MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)) {}
};

// The document's bytes as one stream in memory, or null (empty, too large,
// or not readable as a regular file: Poppler then opens the path itself and
// reports what is wrong). Poppler's file stream reads 256 bytes a call, and
// it reads the fonts a page uses again for every page: on a book those reads
// were a tenth of the run.
BaseStream* read_whole_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<char> bytes;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 0 && size <= kWholeFileLimit && std::fseek(f, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(size));
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
    std::fclose(f);
    if (bytes.empty()) return nullptr;
    return new whole_file_stream(std::move(bytes));
}

}  // namespace

std::unique_ptr<PDFDoc> open_pdf_document(const std::string& path, const std::string& password) {
    install_pdf_error_callback();
    std::optional<GooString> owner, user;
    if (!password.empty()) {
        owner.emplace(password);
        user.emplace(password);
    }
    BaseStream* bytes = read_whole_file(path);
    auto doc = bytes ? std::make_unique<PDFDoc>(bytes, owner, user)
                     : std::make_unique<PDFDoc>(std::make_unique<GooString>(path), owner, user);
    const int code = doc->isOk() ? errNone : doc->getErrorCode();
    // A document Poppler decrypts has sound encryption entries (and they
    // would read decrypted now); look at the others.
    if ((code == errNone && !doc->isEncrypted()) || code == errEncrypted) check_encryption(*doc);
    if (code == errNone) {
        check_pages(*doc);
        return doc;
    }
    doc.reset();
    switch (code) {
    case errEncrypted:
        fail("Incorrect password", "Incorrect password");
    case errBadCatalog:
        fail("Couldn't read page catalog", pdf_cannot_read_message);
    case errDamaged:
        fail("Couldn't read xref table", pdf_cannot_read_message);
    default:
        // Includes a file that can no longer be opened after the start-up
        // check found it readable.
        fail("Couldn't open PDF file", pdf_cannot_read_message);
    }
}
