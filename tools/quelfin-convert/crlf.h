#pragma once
// Text-mode reading followed by text-mode writing as one pass over raw bytes.

#include <cstddef>

#include "workspace/platform/stream.h"

namespace quelfin::cli {

// Reading in text mode turns CR LF into LF and writing in text mode turns LF into CR LF, so the
// two together keep every byte and give each LF without a CR right before it one. This sink does
// that in one pass, handing the raw bytes on in runs between the LFs it completes. Whether the
// byte before an LF is a CR is remembered across writes.
class CrLfNormalizer : public Sink {
public:
    explicit CrLfNormalizer(Sink& next) : next_(next) {}
    void write(const unsigned char* data, std::size_t n) override;
    void finish() override;

private:
    Sink& next_;
    bool lastWasCr_ = false;  // the last byte written so far was a CR
};

}  // namespace quelfin::cli
