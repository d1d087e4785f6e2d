// Fuzzing target: one conversion of the input, as the engine runs it after
// its command-line checks, into a scratch folder. It never ends the process:
// the engine's exits become an exception caught here, so every way a
// conversion can fail returns to the fuzzer.
//
// What every input would repeat is done once: Poppler's globals are made at
// start and kept (the convertor leaves globals it did not make alone), and
// the scratch folder stays, each input writing over the files of the one
// before.
//
// Built for libFuzzer (fuzz/run_fuzz.sh) or with standalone_main.cpp as a
// plain program that feeds it files (the fuzz_smoke test).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include <GlobalParams.h>
#include <PDFDoc.h>

#include "main/error_handler.h"
#include "main/pdf2html_convertor.h"
#include "main/pdf_document.h"
#include "tk/tk_exception.h"

namespace fs = std::filesystem;

namespace {

struct process_end_requested {
    int status;
};

[[noreturn]] void throw_instead_of_exit(int status) { throw process_end_requested{status}; }

struct scratch {
    fs::path root, source, dest;
    scratch() {
        const char* base = std::getenv("TMPDIR");
        root = fs::path(base && *base ? base : "/tmp") /
               ("halvane_fuzz_" + std::to_string(static_cast<long>(::getpid())));
        fs::create_directories(root);
        source = root / "input.pdf";
        dest = root / "out";
    }
    ~scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

scratch& folder() {
    static scratch s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    process_exit = &throw_instead_of_exit;
    // A page that loops is a finding only when it outlives its budget.
    setenv("HALVANE_PAGE_SECONDS", "10", 0);
    // Made once for the whole run: building them (encodings, character
    // maps) costs more than converting a small input.
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    // The engine's messages would drown the fuzzer's own.
    if (!std::getenv("HALVANE_FUZZ_VERBOSE")) {
        if (!std::freopen("/dev/null", "w", stdout)) return 0;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)initialised;
    scratch& s = folder();
    {
        std::ofstream out(s.source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The folder is kept between inputs; made again only if it went missing.
    std::error_code ec;
    if (!fs::is_directory(s.dest, ec)) fs::create_directories(s.dest, ec);
    try {
        pdf2html_convertor convertor;
        error_handler handler;
        // The first few pages show what a document does; the rest repeat it.
        convertor.set_page_range("1-3");
        convertor.source_path = s.source.string();
        convertor.dest_path = s.dest.string();
        open_pdf_document(convertor.source_path, "").reset();
        convertor();
    } catch (const process_end_requested&) {
    } catch (const std::exception&) {
        // Start-up failures (unreadable documents) end here, as they end
        // the program with a message.
    }
    return 0;
}
