// Text mode. The translation runs over whole vectors of bytes with the processor's vector
// instructions (compiled for each instruction set below and chosen at run time).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/textmode.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <bit>
#include <cstring>

#include "hwy/highway.h"
#include "text/bytemask-inl.h"

HWY_BEFORE_NAMESPACE();
namespace quelfin::HWY_NAMESPACE {

constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

// Writes in[0..n) to out with each CR dropped that an LF follows. A CR that ends in is not
// written either (endsWithCr tells it). out may be in; otherwise it has room for n bytes.
std::size_t closeCrLf(const unsigned char* in, std::size_t n, unsigned char* out,
                      bool& endsWithCr) {
    std::size_t i = 0;
    std::size_t o = 0;
#if HWY_TARGET != HWY_SCALAR
    const BlockTag d;
    const std::size_t lanes = hn::Lanes(d);
    const auto cr = hn::Set(d, kCr);
    const auto lf = hn::Set(d, kLf);
    // Every vector is read whole, and the byte after it, before anything is written: the output
    // never runs ahead of the input, so the text can be closed up in place.
    for (; i + lanes < n; i += lanes) {
        const auto v = hn::LoadU(d, in + i);
        const auto isCr = hn::Eq(v, cr);
        if (hn::AllFalse(d, isCr)) {
            hn::StoreU(v, d, out + o);
            o += lanes;
            continue;
        }
        const auto keep = hn::Not(hn::And(isCr, hn::Eq(hn::LoadU(d, in + i + 1), lf)));
        // Compressed in a register and stored whole: the processors' compressing stores to
        // memory are slow on some of them.
        hn::StoreU(hn::Compress(v, keep), d, out + o);
        o += hn::CountTrue(d, keep);
    }
#endif
    for (; i + 1 < n; ++i) {
        const unsigned char b = in[i];
        out[o] = b;
        o += b == kCr && in[i + 1] == kLf ? 0 : 1;
    }
    endsWithCr = false;
    if (i < n) {
        endsWithCr = in[i] == kCr;
        out[o] = in[i];
        o += endsWithCr ? 0 : 1;
    }
    return o;
}

#if HWY_TARGET != HWY_SCALAR
// For each pattern of LFs among 8 bytes (bit k for byte k): where each output byte comes from,
// byte k of the 8 or, as 8, a CR put in front of an LF.
struct CrTable {
    unsigned char rows[256][16];
    constexpr CrTable() : rows() {
        for (unsigned bits = 0; bits < 256; ++bits) {
            unsigned o = 0;
            for (unsigned k = 0; k < 8; ++k) {
                if ((bits >> k & 1) != 0) {
                    rows[bits][o++] = 8;
                }
                rows[bits][o++] = static_cast<unsigned char>(k);
            }
        }
    }
};
HWY_ALIGN constexpr CrTable kCrTable;
#endif

// Writes in[0..n) to out with a CR put in front of each LF of lfs (the mask of the vector at
// in, all readable, with at least one LF). Returns the bytes written.
template <class D>
HWY_INLINE std::size_t crsBefore(D d, const unsigned char* in, std::uint64_t lfs,
                                 unsigned char* out, std::size_t lanes, std::size_t readable) {
#if HWY_TARGET != HWY_SCALAR
    if (lanes >= 16 && std::popcount(lfs) > 6) {
        // Many LFs: 8 bytes at a time through the table, the CR standing behind them.
        const hn::FixedTag<std::uint8_t, 16> d16;
        const auto crs = hn::Set(d16, kCr);
        const auto low = hn::FirstN(d16, 8);
        std::size_t o = 0;
        for (std::size_t k = 0; k < lanes; k += 8) {
            const auto bits = static_cast<unsigned>(lfs >> k & 0xFF);
            const auto bytes = hn::IfThenElse(low, hn::LoadU(d16, in + k), crs);
            const auto order = hn::Load(d16, kCrTable.rows[bits]);
            hn::StoreU(hn::TableLookupBytes(bytes, order), d16, out + o);
            o += 8 + static_cast<std::size_t>(std::popcount(bits));
        }
        return o;
    }
#endif
    (void)readable;
    // Few LFs: the vector is stored, and again from each LF on, a CR in front of it.
    std::size_t o = 0;
    std::size_t from = 0;  // in[0..from) is written
    hn::StoreU(hn::LoadU(d, in), d, out);
    for (; lfs != 0; lfs &= lfs - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(lfs));
        o += at - from;
        out[o++] = kCr;
        from = at;
        hn::StoreU(hn::LoadU(d, in + at), d, out + o);
    }
    return o + lanes - from;
}

// Writes in[0..n) to out with a CR put in front of each LF, or with bareOnly in front of each LF
// that has no CR right before it (lastWasCr: the byte before in[0] was a CR). out has room for
// 2 * n + 64 bytes. Returns the bytes written.
std::size_t addCrs(const unsigned char* in, std::size_t n, unsigned char* out, bool bareOnly,
                   bool lastWasCr) {
    std::size_t i = 0;
    std::size_t o = 0;
    auto one = [&](std::size_t at) {
        const unsigned char b = in[at];
        const bool crBefore = at > 0 ? in[at - 1] == kCr : lastWasCr;
        if (b == kLf && !(bareOnly && crBefore)) {
            out[o++] = kCr;
        }
        out[o++] = b;
    };
    if (bareOnly && n > 0) {
        one(0);  // the vectors below look at the byte before
        i = 1;
    }
#if HWY_TARGET != HWY_SCALAR
    const BlockTag d;
    const std::size_t lanes = hn::Lanes(d);
    // The few-LF path reads a vector from each LF on: up to 2 * lanes - 1 bytes from i.
    for (; i + 2 * lanes <= n; i += lanes) {
        std::uint64_t lfs = maskBits(d, hn::Eq(hn::LoadU(d, in + i), hn::Set(d, kLf)));
        if (bareOnly && lfs != 0) {
            lfs &= ~maskBits(d, hn::Eq(hn::LoadU(d, in + i - 1), hn::Set(d, kCr)));
        }
        if (lfs == 0) {
            hn::StoreU(hn::LoadU(d, in + i), d, out + o);
            o += lanes;
            continue;
        }
        o += crsBefore(d, in + i, lfs, out + o, lanes, n - i);
    }
#endif
    for (; i < n; ++i) {
        one(i);
    }
    return o;
}

// The positions of the LFs of in[0..n) without a CR right before them (lastWasCr: the byte
// before in[0] was a CR), up to most of them in at; returns how many there are, or most + 1
// when there are more.
std::size_t bareLineFeeds(const unsigned char* in, std::size_t n, bool lastWasCr, std::uint32_t* at,
                          std::size_t most) {
    std::size_t found = 0;
    auto add = [&](std::size_t i) {
        if (found < most) {
            at[found] = static_cast<std::uint32_t>(i);
        }
        ++found;
    };
    std::size_t i = 0;
    if (n > 0) {
        if (in[0] == kLf && !lastWasCr) {
            add(0);
        }
        i = 1;
    }
    for (; i + 64 <= n && found <= most; i += 64) {
        for (std::uint64_t m = byteMask(in + i, kLf) & ~byteMask(in + i - 1, kCr); m != 0;
             m &= m - 1) {
            add(i + static_cast<std::size_t>(std::countr_zero(m)));
        }
    }
    for (; i < n && found <= most; ++i) {
        if (in[i] == kLf && in[i - 1] != kCr) {
            add(i);
        }
    }
    return found <= most ? found : most + 1;
}

}  // namespace quelfin::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <algorithm>
#include <cstring>

#include "engine/textmode.h"

namespace quelfin {

HWY_EXPORT(closeCrLf);
HWY_EXPORT(addCrs);
HWY_EXPORT(bareLineFeeds);

namespace {

constexpr unsigned char kCr = '\r';

// The bytes the text-mode writers translate at a time: the output of each fits their buffer.
constexpr std::size_t kSlack = 64;

}  // namespace

// The text-mode writers gather their output in a buffer of the file layer's buffer size (plus
// room for the longest translation of a part) and hand it on when full, in one write.

namespace {

// Translates data[0..n) into buffer through translate(in, count, out), which writes at most
// 2 * count + kSlack bytes, handing the buffer on to next whenever the next part might not fit.
template <typename Translate>
void gather(std::vector<unsigned char>& buffer, std::size_t& used, const unsigned char* data,
            std::size_t n, Sink& next, Translate translate) {
    const std::size_t part = (buffer.size() - kSlack) / 2;
    while (n > 0) {
        if (buffer.size() - used < 2 * std::min(n, part) + kSlack) {
            next.writeOwned(buffer.data(), used);
            used = 0;
        }
        const std::size_t take = std::min(n, (buffer.size() - used - kSlack) / 2);
        used += translate(data, take, buffer.data() + used);
        data += take;
        n -= take;
    }
}

std::size_t textBufferSize() {
    return 2 * std::max<std::size_t>(ioBufferSize() / 2, 1) + kSlack;
}

}  // namespace

TextEncoder::TextEncoder(Sink& next, LineEnds) : next_(next), buffer_(textBufferSize()) {}

void TextEncoder::write(const unsigned char* data, std::size_t n) {
    const auto add = HWY_DYNAMIC_DISPATCH(addCrs);
    gather(buffer_, used_, data, n, next_,
           [&](const unsigned char* in, std::size_t count, unsigned char* out) {
               return add(in, count, out, false, false);
           });
}

void TextEncoder::finish() {
    if (used_ > 0) {
        next_.writeOwned(buffer_.data(), used_);
        used_ = 0;
    }
    next_.finish();
}

CrLfNormalizer::CrLfNormalizer(Sink& next, LineEnds) : next_(next), buffer_(textBufferSize()) {}

void CrLfNormalizer::write(const unsigned char* data, std::size_t n) {
    // Text whose LFs have their CRs (the usual case) goes on as it is, in runs between the few
    // LFs that gain one; text with many bare LFs is translated into the buffer.
    constexpr std::size_t kPart = 64 * 1024;
    constexpr std::size_t kFew = 256;
    const auto find = HWY_DYNAMIC_DISPATCH(bareLineFeeds);
    const auto add = HWY_DYNAMIC_DISPATCH(addCrs);
    while (n > 0) {
        const std::size_t take = std::min(n, kPart);
        std::uint32_t at[kFew];
        const std::size_t bare = find(data, take, lastWasCr_, at, kFew);
        if (bare <= kFew) {
            if (used_ > 0) {
                next_.writeOwned(buffer_.data(), used_);
                used_ = 0;
            }
            std::size_t from = 0;
            for (std::size_t k = 0; k < bare; ++k) {
                if (at[k] > from) {
                    next_.write(data + from, at[k] - from);
                }
                next_.write(&kCr, 1);
                from = at[k];
            }
            next_.write(data + from, take - from);
            lastWasCr_ = data[take - 1] == kCr;
        } else {
            gather(buffer_, used_, data, take, next_,
                   [&](const unsigned char* in, std::size_t count, unsigned char* out) {
                       const std::size_t written = add(in, count, out, true, lastWasCr_);
                       lastWasCr_ = in[count - 1] == kCr;
                       return written;
                   });
        }
        data += take;
        n -= take;
    }
}

void CrLfNormalizer::finish() {
    if (used_ > 0) {
        next_.writeOwned(buffer_.data(), used_);
        used_ = 0;
    }
    lastWasCr_ = false;
    next_.finish();
}

TextDecoder::TextDecoder(Sink& next, LineEnds)
    : next_(next), buffer_(std::max<std::size_t>(ioBufferSize(), 1)) {}

void TextDecoder::settleCr(const unsigned char* data) {
    if (pendingCr_) {
        pendingCr_ = false;
        if (data[0] != '\n') {
            next_.write(&kCr, 1);
        }
    }
}

void TextDecoder::write(const unsigned char* data, std::size_t n) {
    if (n == 0) {
        return;
    }
    settleCr(data);
    const auto close = HWY_DYNAMIC_DISPATCH(closeCrLf);
    const std::size_t part = buffer_.size();
    while (n > 0) {
        const std::size_t take = std::min(n, part);
        bool endsWithCr = false;
        const std::size_t written = close(data, take, buffer_.data(), endsWithCr);
        data += take;
        n -= take;
        if (endsWithCr && n > 0) {
            // The CR that ends a part stays unless the next part starts with its LF.
            if (data[0] != '\n') {
                buffer_[written] = kCr;
                next_.writeOwned(buffer_.data(), written + 1);
                continue;
            }
        }
        pendingCr_ = endsWithCr && n == 0;  // whether it pairs with an LF is told by the next write
        if (written > 0) {
            next_.writeOwned(buffer_.data(), written);
        }
    }
}

void TextDecoder::writeOwned(unsigned char* data, std::size_t n) {
    if (n == 0) {
        return;
    }
    settleCr(data);
    bool endsWithCr = false;
    const std::size_t written = HWY_DYNAMIC_DISPATCH(closeCrLf)(data, n, data, endsWithCr);
    pendingCr_ = endsWithCr;
    if (written > 0) {
        next_.writeOwned(data, written);
    }
}

void TextDecoder::finish() {
    if (pendingCr_) {
        pendingCr_ = false;
        next_.write(&kCr, 1);
    }
    next_.finish();
}

}  // namespace quelfin

#endif  // HWY_ONCE
