// Encrypted documents made with the qpdf tool: the right user or owner
// password converts, a wrong or missing one is "Incorrect password".
#include <gtest/gtest.h>

#include <filesystem>

#include "corpus.h"
#include "needs.h"
#include "run_program.h"
#include "test_pdfs.h"

namespace fs = std::filesystem;

namespace {

struct encryption {
    const char* what;
    std::vector<std::string> qpdf_args;  // between --encrypt user owner and --
};

const encryption kKinds[] = {
    {"RC4 40-bit", {"40"}},
    {"RC4 128-bit", {"128", "--use-aes=n"}},
    {"AES 128-bit", {"128", "--use-aes=y"}},
    {"AES 256-bit", {"256"}},
};

}  // namespace

TEST(encryption, PasswordsDecideWhetherADocumentConverts) {
    if (!test_support::have_program("qpdf")) SKIP_FOR_MISSING("qpdf missing");
    temp_folder tmp;
    text_pdf(2).write(tmp / "plain.pdf");
    for (const encryption& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        // RC4 is refused by newer qpdf unless asked for.
        std::vector<std::string> args = {"--allow-weak-crypto", "--encrypt", "userpw", "ownerpw"};
        args.insert(args.end(), kind.qpdf_args.begin(), kind.qpdf_args.end());
        args.insert(args.end(), {"--", "plain.pdf", "enc.pdf"});
        program_result q = run_program("/usr/bin/qpdf", args, tmp.path());
        ASSERT_EQ(q.status, 0) << q.err;

        const std::pair<std::string, bool> tries[] = {{"--pswd=userpw", true},
                                                      {"--pswd=ownerpw", true},
                                                      {"--pswd=wrong", false},
                                                      {"--pswd=", false}};
        for (const auto& [pswd, ok] : tries) {
            SCOPED_TRACE(pswd);
            fs::remove_all(tmp / "out");
            program_result r =
                run_program(HALVANE_BIN, {"--src=enc.pdf", pswd, "--dest=out"}, tmp.path());
            EXPECT_EQ(r.out, "");
            if (ok) {
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 0);
                EXPECT_TRUE(fs::exists(tmp / "out/page_002.jpg"));
            } else {
                EXPECT_EQ(r.err, "Incorrect password\n");
                EXPECT_EQ(r.status, 255);
                EXPECT_FALSE(fs::exists(tmp / "out"));
            }
        }
    }
    // The document is checked before the destination is looked at.
    program_result r = run_program(HALVANE_BIN, {"--src=enc.pdf", "--pswd=wrong"}, tmp.path());
    EXPECT_EQ(r.err, "Incorrect password\n");
}
