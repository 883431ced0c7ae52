#pragma once
// The whole of quelfin-convert behind its main: what main(argc, argv) returns.

namespace quelfin::cli {

// Parses the command line, does what it asks, reports failures on standard error and returns the
// exit status (0 done, 1 a file failed, 2 a malformed command line).
int runConvert(int argc, char** argv);

}  // namespace quelfin::cli
