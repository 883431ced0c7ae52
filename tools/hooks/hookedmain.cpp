// quelfin-convert-hooked: quelfin-convert with the test hooks of testhooks.cpp, for the fault
// tests and make stress.

#include "run.h"

int main(int argc, char** argv) {
    return quelfin::cli::runConvert(argc, argv);
}
