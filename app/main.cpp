// Quelfin: converts Shift_JIS text files. The command line is not looked at.

#include <csignal>

#include "app/quelfinapp.h"

int main(int argc, char** argv) {
    // A write past the file-size limit fails with EFBIG and is reported like any failed write,
    // instead of ending the program with the new file unfinished.
    std::signal(SIGXFSZ, SIG_IGN);
    quelfin::CQuelfinApp app(argc, argv);
    if (!app.initInstance()) {
        return 1;
    }
    return app.exec();
}
