// Quelfin: converts Shift_JIS text files. A file named on the command line is not opened; the
// program answers --help and --version before it starts its window.

#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/quelfinapp.h"
#include "version.h"

namespace {

constexpr const char* kUsage =
    "Usage: quelfin [--help] [--version]\n"
    "\n"
    "Quelfin converts Japanese plain-text files in Shift_JIS (code page 932): full and half\n"
    "width, symbols, letter case, katakana and hiragana, tabs and commas. It works on a copy of\n"
    "the file, shows the result or the source, and saves it over the source or to a new file;\n"
    "it also scrambles files under a number from 0 to 9999.\n"
    "\n"
    "A file named on the command line is not opened: open one with the file menu (Ctrl+O) or\n"
    "drop it on the window. quelfin-convert runs the same conversions on the command line.\n"
    "\n"
    "  -h, --help     print this text\n"
    "  --version      print the version\n"
    "\n"
    "See quelfin(1) and quelfin-convert(1).\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quelfin (Quelfin) %s\n", quelfin::kVersion);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    // A write past the file-size limit fails with EFBIG and is reported like any failed write,
    // instead of ending the program with the new file unfinished.
    std::signal(SIGXFSZ, SIG_IGN);
    quelfin::CQuelfinApp::useJapaneseLocale();
    quelfin::CQuelfinApp app(argc, argv);
    if (!app.initInstance()) {
        return 1;
    }
    return app.exec();
}
