// quelfin-convert: the desktop program's conversions and scrambling on the command line.

#include "run.h"

int main(int argc, char** argv) {
    return quelfin::cli::runConvert(argc, argv);
}
