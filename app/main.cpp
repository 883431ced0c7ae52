// Quelfin: converts Shift_JIS text files. The command line is not looked at.

#include "app/quelfinapp.h"

int main(int argc, char** argv) {
    quelfin::CQuelfinApp app(argc, argv);
    if (!app.initInstance()) {
        return 1;
    }
    return app.exec();
}
