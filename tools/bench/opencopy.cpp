// opencopy-file: the desktop program's open copy as a process of its own, for the comparisons:
// SOURCE is copied in text mode into a new file TARGET, as into the first work file (no sync, no
// rename). Prints the number of pieces.
//
//   opencopy-file SOURCE TARGET

#include <cstdio>

#include "engine/sink.h"
#include "platform/file.h"
#include "platform/fileerror.h"
#include "platform/replacement.h"
#include "workspace/opencopy.h"

int main(int argc, char** argv) {
    using namespace quelfin;
    if (argc != 3) {
        std::fprintf(stderr, "usage: opencopy-file SOURCE TARGET\n");
        return 2;
    }
    try {
        File source = File::open(argv[1], OpenMode::Read);
        FileReplacement target(argv[2], ReplaceOptions{.kind = ReplaceKind::WorkFile});
        FileSink sink(target.output());
        std::int32_t pieces = openCopy(source, sink);
        target.commit();
        std::printf("%d\n", pieces);
    } catch (const FileError& e) {
        std::fprintf(stderr, "opencopy-file: %s\n", e.what());
        return 1;
    }
    return 0;
}
