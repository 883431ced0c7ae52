#include "fuzz/properties.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/caseconv.h"
#include "convert/kana.h"
#include "convert/symbol.h"
#include "convert/tabs.h"
#include "convert/width.h"
#include "engine/stages.h"
#include "engine/textmode.h"
#include "fuzz/reference.h"
#include "platform/faultinject.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "platform/stream.h"
#include "scramble/cryptfile.h"
#include "scramble/scramble.h"
#include "support/identitytransform.h"
#include "support/singlepass.h"
#include "support/targets.h"
#include "workspace/opencopy.h"
#include "workspace/workspace.h"

namespace quelfin::fuzz {

namespace {

// --- Reporting ----------------------------------------------------------------------------------

std::string hexOf(const Bytes& b, std::size_t from = 0) {
    std::string s;
    char buf[4];
    std::size_t end = std::min(b.size(), from + 48);
    for (std::size_t i = from; i < end; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
    }
    if (end < b.size()) {
        s += "...";
    }
    return s;
}

// The instruction set the vector code runs under, for the messages.
std::string g_vectorTarget = "the best instruction set";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz property failed (vector code for %s): %s\n", g_vectorTarget.c_str(),
                 what.c_str());
    std::fflush(stderr);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) {
        fail(what);
    }
}

// Fails with the first difference of got and want.
void checkEqual(const Bytes& got, const Bytes& want, const char* what) {
    if (got == want) {
        return;
    }
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    std::size_t from = i >= 8 ? i - 8 : 0;
    fail(std::string(what) + ": " + std::to_string(got.size()) + " bytes, want " +
         std::to_string(want.size()) + "; first difference at " + std::to_string(i) +
         "\n  got  (from " + std::to_string(from) + "): " + hexOf(got, from) + "\n  want (from " +
         std::to_string(from) + "): " + hexOf(want, from));
}

// --- Input --------------------------------------------------------------------------------------

class Input {
public:
    Input(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    unsigned char take() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    Bytes rest() const { return Bytes(data_, data_ + size_); }

private:
    const unsigned char* data_;
    std::size_t size_;
};

// A small generator for chunk and piece lengths (the input's bytes seed it).
struct Lengths {
    std::uint32_t state;
    std::size_t next(std::size_t max) {
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 8) % max;
    }
};

// Writes data into sink in chunks, then finishes it. how < 128: all chunks of one size, chosen so
// that CR LF pairs, lead and trail bytes and piece and block ends fall across chunk edges;
// otherwise sizes of 1 to (how - 127) * 8 bytes from a generator seeded by seed.
void feed(const Bytes& data, Sink& sink, unsigned char how, unsigned char seed) {
    static constexpr std::size_t kSizes[] = {1,   2,   3,   4,    5,    7,    13,   64,
                                             317, 318, 319, 1023, 1024, 1025, 4096, 1 << 18};
    Lengths lengths{seed * 2654435761u + how};
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t n = how < 128 ? kSizes[how % 16] : lengths.next((how - 127u) * 8u);
        n = std::min(n, data.size() - pos);
        sink.write(data.data() + pos, n);
        pos += n;
    }
    sink.finish();
}

// Calls transform on an exact-size copy of the piece, so that a read past it is caught.
Bytes runPiece(PieceTransform& transform, const Bytes& piece) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[piece.size()]);
    std::copy(piece.begin(), piece.end(), copy.get());
    MemorySink out;
    transform.convert(copy.get(), piece.size(), out);
    return out.bytes;
}

// Hands each piece on as an exact-size copy and checks its length.
class ExactPieces final : public PieceTransform {
public:
    explicit ExactPieces(PieceTransform& inner) : inner_(inner) {}
    void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
        check(n >= 1 && n <= kPieceLimit + 1, "a piece holds 1 to 319 bytes");
        std::unique_ptr<unsigned char[]> copy(new unsigned char[n]);
        std::copy(piece, piece + n, copy.get());
        inner_.convert(copy.get(), n, out);
    }

private:
    PieceTransform& inner_;
};

// The pieces a per-piece property runs on: mode even, those the line pass would hand over for
// the text; mode odd, the bytes cut at lengths of 1 to 319 from a generator (any bytes anywhere,
// LF inside a piece and lead bytes at its end included).
std::vector<Bytes> piecesOf(const Bytes& text, unsigned char mode) {
    if (mode % 2 == 0) {
        return transformCalls(text);
    }
    std::vector<Bytes> pieces;
    Lengths lengths{mode * 40503u};
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t n = std::min(lengths.next(kPieceLimit + 1), text.size() - pos);
        pieces.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(pos),
                            text.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    return pieces;
}

// Values that mean "any other value" where an option has a meaning for 0 and for the rest.
constexpr int kOtherValues[] = {1, -1, 2, 255, INT_MAX, INT_MIN};

// --- Files --------------------------------------------------------------------------------------

// A private directory for the file properties, made on first use and emptied at exit.
std::string makeScratchDir() {
    const char* base = std::getenv("QUELFIN_TEST_TMP");
    if (base == nullptr || *base == '\0') {
        base = std::getenv("TMPDIR");
    }
    std::string root = base != nullptr && *base != '\0' ? base : "/tmp";
    makeDirectories(root, 0700);
    std::string pattern = root + "/quelfin-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        fail("cannot make a scratch directory under " + root);
    }
    return std::string(name.data()) + "/";
}

const std::string& scratchDir();

void removeScratchDir() {
    const std::string& dir = scratchDir();
    for (const char* f : {"source.txt", kWorkFile1, kWorkFile2, "scrambled.bin"}) {
        try {
            removeFile(dir + f, true);
        } catch (const FileError&) {
        }
    }
    rmdir(dir.c_str());
}

const std::string& scratchDir() {
    static const std::string dir = makeScratchDir();
    // Registered after dir is made, so that it runs before dir is destroyed.
    static const bool removed = std::atexit(removeScratchDir) == 0;
    (void)removed;
    return dir;
}

void writeFile(const std::string& path, const Bytes& data) {
    FileReplacement f(path, ReplaceOptions{.kind = ReplaceKind::WorkFile});
    if (!data.empty()) {
        f.output().write(data.data(), data.size());
    }
    f.commit();
}

Bytes readFile(const std::string& path) {
    File f = File::open(path, OpenMode::Read);
    Bytes data;
    unsigned char buffer[65536];
    for (std::size_t n; (n = f.read(buffer, sizeof buffer)) > 0;) {
        data.insert(data.end(), buffer, buffer + n);
    }
    return data;
}

// Sets the I/O buffer size for one property run and puts the previous one back.
class BufferSize {
public:
    explicit BufferSize(std::size_t bytes) : saved_(ioBufferSize()) { setIoBufferSize(bytes); }
    ~BufferSize() { setIoBufferSize(saved_); }
    BufferSize(const BufferSize&) = delete;
    BufferSize& operator=(const BufferSize&) = delete;

private:
    std::size_t saved_;
};

std::size_t bufferSizeOf(unsigned char b) {
    static constexpr std::size_t kSizes[] = {1, 2, 3, 4, 5, 7, 64, 317, 318, 319, 1024, 1 << 18};
    return kSizes[b % 12];
}

// The user's part of a pass: nothing to ask; a reported failure is a failed property.
class QuietShell final : public Shell {
public:
    void beep() override {}
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    void showMessage(const std::string&, const std::string&) override {}
    void reportFileError(const FileError& error) override {
        fail(std::string("the pass reported a file failure: ") + error.what());
    }
    void reportRefusal(const std::string& text) override { fail("refusal: " + text); }
    std::optional<ChosenFile> chooseOpenFile(const FileFilter&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const FileFilter&) override { return std::nullopt; }
    bool runOptionsDialog(OptionsDialog, std::span<int>) override { return false; }
    bool runCryptDialog(CryptFields&) override { return false; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void setStatusPane(int, const std::string&) override {}
    void setWindowTitle(const std::string&) override {}
    void invalidateView() override {}
    void scrollView(int) override {}
};

std::int32_t pieceCountOf(const Bytes& text) {
    std::size_t n = pieces(text).size();
    return static_cast<std::int32_t>(std::min<std::size_t>(n, INT32_MAX));
}

// --- Case ---------------------------------------------------------------------------------------

bool isUpperAscii(unsigned char b) {
    return b >= 'A' && b <= 'Z';
}
bool isLowerAscii(unsigned char b) {
    return b >= 'a' && b <= 'z';
}
// Second bytes of Ａ-Ｚ (0x8260-0x8279) and ａ-ｚ (0x8281-0x829A) after the first byte 0x82.
bool isUpperFullTrail(unsigned char t) {
    return t >= 0x60 && t <= 0x79;
}
bool isLowerFullTrail(unsigned char t) {
    return t >= 0x81 && t <= 0x9A;
}

// Walking the piece from its first byte (a lead byte takes the byte after it when there is one),
// a byte of out may differ from the byte of the piece only where the piece has a Latin letter:
// a one-byte character A-Z or a-z, or the second byte of a double-byte character with first byte
// 0x82 and second byte 0x60-0x79 (Ａ-Ｚ) or 0x81-0x9A (ａ-ｚ). Such a byte may only become the same
// letter in the other case and the same width: a-z to A-Z and ａ-ｚ to Ａ-Ｚ (0x21 lower) in upper
// case, the reverse in lower case. Lead bytes, the second bytes of all other characters (the 0x41
// of ア 0x83 0x41 too) and every other byte stay. Also: no letter of the other case is left.
void checkCaseOf(const Bytes& piece, const Bytes& out, bool upper) {
    check(out.size() == piece.size(), "the case transform keeps the length");
    auto wrong = [&](std::size_t at, std::size_t len, unsigned want) {
        char what[160];
        std::snprintf(
            what, sizeof what, "%s case at byte %zu of a %zu-byte piece: %s became %s, want %0*X",
            upper ? "upper" : "lower", at, piece.size(),
            hexOf(Bytes(piece.data() + at, piece.data() + at + len)).c_str(),
            hexOf(Bytes(out.data() + at, out.data() + at + len)).c_str(), len == 2 ? 4 : 2, want);
        fail(what);
    };
    std::size_t i = 0;
    while (i < piece.size()) {
        unsigned char b = piece[i];
        if (isLead(b) && i + 1 < piece.size()) {
            unsigned char t = piece[i + 1];
            unsigned want = t;
            if (b == 0x82 && upper && isLowerFullTrail(t)) {
                want = t - 0x21u;  // ａ-ｚ to Ａ-Ｚ
            } else if (b == 0x82 && !upper && isUpperFullTrail(t)) {
                want = t + 0x21u;  // Ａ-Ｚ to ａ-ｚ
            }
            if (out[i] != b || out[i + 1] != want) {
                wrong(i, 2, unsigned{b} << 8 | want);
            }
            i += 2;
        } else {
            unsigned want = b;
            if (upper && isLowerAscii(b)) {
                want = b - 0x20u;
            } else if (!upper && isUpperAscii(b)) {
                want = b + 0x20u;
            }
            if (out[i] != want) {
                wrong(i, 1, want);  // a lone lead byte at the end stays too
            }
            ++i;
        }
    }
}

// --- Kana ---------------------------------------------------------------------------------------

// Walking the piece from its first byte, each double-byte character of the converted script
// becomes the kana of the same cell in the other script; every other character, a lone lead byte
// at the end and every one-byte character stay.
void checkKanaOf(const Bytes& piece, const Bytes& out, bool toHiragana) {
    check(out.size() == piece.size(), "the kana transform keeps the length");
    std::size_t i = 0;
    while (i < piece.size()) {
        if (isLead(piece[i]) && i + 1 < piece.size()) {
            unsigned code = unsigned{piece[i]} << 8 | piece[i + 1];
            unsigned want = toHiragana ? katakanaToHiragana(code) : hiraganaToKatakana(code);
            if ((unsigned{out[i]} << 8 | out[i + 1]) != want) {
                char what[96];
                std::snprintf(what, sizeof what, "kana at %zu: %04X became %02X%02X, want %04X", i,
                              code, out[i], out[i + 1], want);
                fail(what);
            }
            i += 2;
        } else {
            check(out[i] == piece[i], "a one-byte character never changes in the kana transform");
            ++i;
        }
    }
}

// --- Width and symbol ---------------------------------------------------------------------------

constexpr int kOptionValues[] = {0, 1, 2, 3, -1, 4, INT_MIN};

// Runs a width or symbol transform over pieces and through the line stage.
void checkBounded(PieceTransform& transform, const Bytes& text, unsigned char mode,
                  unsigned char how, bool identity, const std::string& name) {
    for (const Bytes& piece : piecesOf(text, mode)) {
        Bytes out = runPiece(transform, piece);
        if (out.size() > 2 * piece.size()) {
            fail(name + ": a piece's output is at most twice its length; " +
                 std::to_string(piece.size()) + " bytes gave " + std::to_string(out.size()) + ": " +
                 hexOf(piece));
        }
        if (identity) {
            checkEqual(out, piece, (name + ": options that define nothing change nothing").c_str());
        }
    }
    ExactPieces exact(transform);
    MemorySink out;
    LineStage stage(exact, out);
    feed(text, stage, how, mode);
    check(out.bytes.size() <= 2 * text.size(), "the output of a pass is at most twice the text");
    if (identity) {
        checkEqual(out.bytes, text, (name + ": nothing converted in the pass").c_str());
    }
}

}  // namespace

// --- Properties ---------------------------------------------------------------------------------

void lineStage(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    unsigned char how = in.take();
    unsigned char seed = in.take();
    const Bytes raw = in.rest();
    const Bytes text = textRead(raw);

    class Recorder final : public PieceTransform {
    public:
        void convert(const unsigned char* piece, std::size_t n, Sink& out) override {
            calls.emplace_back(piece, piece + n);
            out.write(piece, n);
        }
        std::vector<Bytes> calls;
    } recorder;
    MemorySink out;
    LineStage stage(recorder, out);
    TextDecoder decoder(stage, LineEnds::CrLf);
    feed(raw, decoder, how, seed);

    check(out.finished, "finish() reaches the end of the chain");
    checkEqual(out.bytes, text, "the pieces together are the text as text-mode reading gives it");
    check(stage.pieceCount() == pieceCountOf(text), "the piece count is the naive reader's");
    for (const Bytes& call : recorder.calls) {
        check(!call.empty() && call.size() <= kPieceLimit + 1, "a piece holds 1 to 319 bytes");
    }
    std::vector<Bytes> want = transformCalls(text);
    std::vector<Bytes>& got = recorder.calls;
    // At the very end of the input a lead byte may be handed over alone instead of last in the
    // final piece: the same bytes to the transform, which copies a lone lead byte unchanged.
    if (got.size() == want.size() + 1 && got.back().size() == 1 && isLead(got.back()[0]) &&
        !want.empty()) {
        Bytes joined = got[got.size() - 2];
        joined.push_back(got.back()[0]);
        if (joined == want.back()) {
            got.pop_back();
            got.back() = joined;
        }
    }
    check(got.size() == want.size(), "the line stage makes the naive reader's number of calls");
    for (std::size_t i = 0; i < want.size(); ++i) {
        checkEqual(got[i], want[i], ("piece " + std::to_string(i)).c_str());
    }
}

void linePass(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    BufferSize buffer(bufferSizeOf(in.take()));
    const Bytes raw = in.rest();
    const Bytes want = textWrite(textRead(raw));
    const std::int32_t pieces = pieceCountOf(textRead(raw));
    const std::string& dir = scratchDir();
    const std::string source = dir + "source.txt";
    const std::string work1 = dir + kWorkFile1;
    const std::string work2 = dir + kWorkFile2;

    // The open copy, from the source into the first work file.
    writeFile(source, raw);
    {
        File input = File::open(source, OpenMode::Read);
        FileReplacement output(work1, ReplaceOptions{.kind = ReplaceKind::WorkFile});
        FileSink sink(output.output());
        std::int32_t count = openCopy(input, sink);
        output.commit();
        check(count == pieces, "the open copy counts the naive reader's pieces");
    }
    checkEqual(readFile(work1), want, "the open copy writes the text in text mode");

    // A line pass with the identity transform from a work file holding the raw bytes.
    resetWorkspace();
    writeFile(work1, raw);
    g_strCurWorkFile = work1;
    g_strOtherWorkFile = work2;
    g_bFileOpen = 1;
    QuietShell shell;
    test::IdentityPieceTransform identity;
    check(test::runLinePass(shell, identity, true), "the line pass succeeds");
    check(g_strCurWorkFile == work2, "the pass wrote the other work file");
    check(g_bConverted == 1 && g_bSaved == 0, "the pass marks the workspace converted");
    check(g_nLineCountConv == pieces, "the recount gives the naive reader's pieces");
    checkEqual(readFile(work2), want, "the line pass writes the text in text mode");
    resetWorkspace();
}

void kana(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    unsigned char mode = in.take();
    int other = kOtherValues[in.take() % std::size(kOtherValues)];
    const Bytes text = in.rest();
    KanaTransform toHiragana(0);
    KanaTransform toKatakana(1);
    KanaTransform otherValue(other);
    for (const Bytes& x : piecesOf(text, mode)) {
        Bytes h = runPiece(toHiragana, x);
        Bytes k = runPiece(toKatakana, x);
        checkKanaOf(x, h, true);
        checkKanaOf(x, k, false);
        checkEqual(runPiece(toHiragana, k), h, "to-hiragana(to-katakana(x)) == to-hiragana(x)");
        checkEqual(runPiece(toKatakana, h), k, "to-katakana(to-hiragana(x)) == to-katakana(x)");
        checkEqual(runPiece(otherValue, x), k, "every value but 0 means to katakana");
    }
}

void caseUnification(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    unsigned char mode = in.take();
    int other = kOtherValues[in.take() % std::size(kOtherValues)];
    const Bytes text = in.rest();
    CaseTransform upper(0);
    CaseTransform lower(other);
    for (const Bytes& x : piecesOf(text, mode)) {
        Bytes u = runPiece(upper, x);
        Bytes l = runPiece(lower, x);
        checkCaseOf(x, u, true);
        checkCaseOf(x, l, false);
        checkEqual(runPiece(upper, u), u, "upper case of upper-case text changes nothing");
        checkEqual(runPiece(lower, l), l, "lower case of lower-case text changes nothing");
    }
}

void exchange(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    unsigned char how = in.take();
    unsigned char seed = in.take();
    const bool toComma = in.take() % 2 == 0;
    const Bytes raw = in.rest();
    const unsigned char from = toComma ? 0x09 : 0x2C;
    const unsigned char to = toComma ? 0x2C : 0x09;
    ByteExchangeTransform transform(from, to);

    class Blocks final : public BlockTransform {
    public:
        explicit Blocks(BlockTransform& inner) : inner_(inner) {}
        void convert(unsigned char* block, std::size_t n) override {
            sizes.push_back(n);
            std::unique_ptr<unsigned char[]> copy(new unsigned char[n]);
            std::copy(block, block + n, copy.get());
            inner_.convert(copy.get(), n);
            std::copy(copy.get(), copy.get() + n, block);
        }
        std::vector<std::size_t> sizes;

    private:
        BlockTransform& inner_;
    } blocks(transform);
    MemorySink out;
    BlockStage stage(blocks, out);
    feed(raw, stage, how, seed);
    checkEqual(out.bytes, exchangeBytes(raw, from, to), "the exchange replaces that byte only");
    std::size_t total = 0;
    for (std::size_t i = 0; i < blocks.sizes.size(); ++i) {
        std::size_t n = blocks.sizes[i];
        check(n >= 1 && n <= kBlockSize, "a block holds 1 to 1024 bytes");
        check(i + 1 == blocks.sizes.size() || n == kBlockSize, "every block but the last is full");
        total += n;
    }
    check(total == raw.size(), "the blocks together are the input");
}

void tabExpansion(const unsigned char* data, std::size_t size) {
    static constexpr int kWidths[] = {4, 8, 1, 2, 3, 5, 10, 16, 100, 0, -1, INT_MIN};
    Input in(data, size);
    unsigned char how = in.take();
    int width = kWidths[in.take() % std::size(kWidths)];
    const Bytes text = in.rest();
    TabExpandTransform transform(width);
    ExactPieces exact(transform);
    MemorySink out;
    LineStage stage(exact, out);
    feed(text, stage, how, 0);
    checkEqual(out.bytes, expandTabs(text, width), "tab expansion equals column counting");
}

void scramble(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    unsigned char how = in.take();
    unsigned lo = in.take();
    unsigned hi = in.take();
    unsigned char file = in.take();
    const unsigned number = (lo | hi << 8) % 10000;
    const Bytes raw = in.rest();
    Bytes want = raw;
    for (unsigned char& b : want) {
        b = scrambleByte(b, number, true);
    }

    ScrambleTransform encrypt(number, true);
    ScrambleTransform restore(number, false);
    MemorySink scrambled;
    BlockStage encrypting(encrypt, scrambled);
    feed(raw, encrypting, how, static_cast<unsigned char>(lo));
    checkEqual(scrambled.bytes, want, "scrambling follows the stored byte rule");
    MemorySink restored;
    BlockStage restoring(restore, restored);
    feed(scrambled.bytes, restoring, how, static_cast<unsigned char>(hi));
    checkEqual(restored.bytes, raw, "restoring with the same number gives the input back");

    if (file % 8 == 0) {
        BufferSize buffer(bufferSizeOf(file / 8));
        const std::string path = scratchDir() + "scrambled.bin";
        writeFile(path, raw);
        scrambleFile(path, number, true);
        checkEqual(readFile(path), want, "scrambleFile follows the stored byte rule");
        scrambleFile(path, number, false);
        checkEqual(readFile(path), raw, "scrambleFile restores the file");
    }
}

void width(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    unsigned char mode = in.take();
    unsigned char how = in.take();
    WidthOptions o;
    o.hiragana = kOptionValues[in.take() % std::size(kOptionValues)];
    o.katakana = kOptionValues[in.take() % std::size(kOptionValues)];
    o.letters = kOptionValues[in.take() % std::size(kOptionValues)];
    o.digits = kOptionValues[in.take() % std::size(kOptionValues)];
    o.other = kOptionValues[in.take() % std::size(kOptionValues)];
    const Bytes text = in.rest();
    auto defines = [](int v, int max) { return v >= 1 && v <= max; };
    bool identity = !defines(o.hiragana, 2) && !defines(o.katakana, 3) && !defines(o.letters, 2) &&
                    !defines(o.digits, 2) && !defines(o.other, 2);
    WidthTransform transform(o);
    checkBounded(transform, text, mode, how, identity, "width");
}

void symbol(const unsigned char* data, std::size_t size) {
    Input in(data, size);
    unsigned char mode = in.take();
    unsigned char how = in.take();
    std::array<int, 7> settings;
    bool identity = true;
    for (int& s : settings) {
        s = kOptionValues[in.take() % std::size(kOptionValues)];
        identity = identity && s != 1 && s != 2;
    }
    const Bytes text = in.rest();
    SymbolTransform transform(settings);
    checkBounded(transform, text, mode, how, identity, "symbol");
}

void runUnderEveryVectorTarget(const Target& target, const unsigned char* data, std::size_t size) {
    struct Restore {
        ~Restore() { test::useTarget(0); }
    } restore;
    for (const std::int64_t vectorTarget : test::allTargets()) {
        test::useTarget(vectorTarget);
        g_vectorTarget = test::targetName(vectorTarget);
        target.run(data, size);
    }
}

std::span<const Target> targets() {
    static constexpr Target kTargets[] = {
        {"line_stage", lineStage, 2, false},
        {"line_pass", linePass, 1, true},
        {"kana", kana, 2, false},
        {"case", caseUnification, 2, false},
        {"exchange", exchange, 3, false},
        {"tabs", tabExpansion, 2, false},
        {"scramble", scramble, 4, true},
        {"width", width, 7, false},
        {"symbol", symbol, 9, false},
    };
    return kTargets;
}

const Target* findTarget(std::string_view name) {
    for (const Target& t : targets()) {
        if (name == t.name) {
            return &t;
        }
    }
    return nullptr;
}

}  // namespace quelfin::fuzz
