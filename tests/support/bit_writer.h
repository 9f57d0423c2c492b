#pragma once
// Writing RAR 2.0 packed data by hand, for tests (and as a reference for
// the archive writer).
//
// Three layers:
//
//  - BitWriter: an MSB-first bit stream, the order in which the decoder
//    reads it.
//  - Canonical codes and table sets: canonicalCodes() assigns codes from a
//    list of lengths in the decoder's order (by length, then by symbol
//    number); codeLengthOps() turns a list of lengths into code-length
//    symbols (0 to 15 as changes against the previous lengths, 16 repeats
//    the length just written, 17 and 18 write runs of zeros);
//    writeTableSet() writes a table set's header, its 19 code-length
//    lengths and those symbols.
//  - Rar20Writer: one entry's (or one solid run's) packed stream, symbol by
//    symbol, with the codes of the last table set it wrote:
//
//      Rar20Writer w;
//      std::vector<std::uint8_t> lengths(kLzTableSize, 0);
//      ...                                       // give the used symbols lengths
//      w.lzTables(lengths);
//      w.literal('a');
//      w.longMatch(1, 0, 0, 0);                  // length slot 1, distance slot 0: 4 bytes at 1
//      Bytes packed = w.finishEntry();           // the entry's packed data
//
//    The writer keeps the previous lengths, the channel position and the
//    multimedia predictor across finishEntry(), as a solid run of entries
//    does; startNonSolidEntry() clears them as the decoder's reset does.

#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;
using Lengths = std::vector<std::uint8_t>;

constexpr unsigned kMainSymbols = 298;
constexpr unsigned kDistanceSymbols = 48;
constexpr unsigned kRecentLengthSymbols = 28;
constexpr unsigned kLzTableSize = kMainSymbols + kDistanceSymbols + kRecentLengthSymbols;  // 374
constexpr unsigned kAudioSymbols = 257;
constexpr unsigned kMaxTableSize = 4 * kAudioSymbols;  // 1028
constexpr unsigned kCodeLengthSymbols = 19;

class BitWriter {
public:
    // Appends the low `count` bits of `value` (count 0 to 32), most
    // significant first.
    void put(std::uint32_t value, unsigned count);
    std::size_t bitCount() const { return bitCount_; }
    // The bits so far, the last byte padded with zero bits.
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t bitCount_ = 0;
};

struct Code {
    std::uint32_t bits = 0;  // the code, `length` bits, right-aligned
    unsigned length = 0;     // 0: the symbol has no code
};

// Canonical codes for `lengths` (0 to 15 each).
std::vector<Code> canonicalCodes(const Lengths& lengths);

// Gives every listed symbol the same length, the smallest that fits them
// all (at least 1); all other symbols get 0.
Lengths uniformLengths(std::size_t alphabetSize, const std::vector<unsigned>& symbols);

// Code-length symbol: 0 to 15 (change against the previous length), 16
// (repeat the last length 3 + extra times, 2 extra bits), 17 (3 + extra
// zeros, 3 bits), 18 (11 + extra zeros, 7 bits).
struct CodeLengthOp {
    unsigned symbol = 0;
    unsigned extra = 0;
};
unsigned codeLengthExtraBits(unsigned symbol);

// The code-length symbols that turn `previous` into `lengths` (the first
// lengths.size() positions), using runs where they fit.
std::vector<CodeLengthOp> codeLengthOps(const Lengths& lengths, const Lengths& previous);

struct TableSet {
    bool audio = false;
    unsigned channels = 1;  // multimedia sets only, 1 to 4
    bool keep = false;      // the 0-15 symbols change the previous lengths
    // Lengths of the 19 code-length symbols; all zero = uniform lengths
    // over the symbols that `ops` uses.
    std::array<std::uint8_t, kCodeLengthSymbols> codeLengthLengths{};
    std::vector<CodeLengthOp> ops;
};

// Writes the set as it stands: header bits, 19 x 4 bits, the symbols.
// Returns the 19 code-length lengths it used.
std::array<std::uint8_t, kCodeLengthSymbols> writeTableSet(BitWriter& out, const TableSet& set);

// Length, distance and short-distance slots: the slot whose range holds a
// value, and the extra bits that pick the value inside it.
struct Slot {
    unsigned slot = 0;
    unsigned extra = 0;
    unsigned extraBits = 0;
};
// `value` is the length above its fixed offset (0 to 255).
Slot lengthSlot(unsigned value);
// `distance` from 1 to 1,048,576.
Slot distanceSlot(std::uint32_t distance);
// `distance` from 1 to 256.
Slot shortDistanceSlot(unsigned distance);
unsigned lengthExtraBits(unsigned slot);
unsigned distanceExtraBits(unsigned slot);
unsigned shortDistanceExtraBits(unsigned slot);

// The multimedia predictor as the writer runs it, to turn wanted bytes into
// residuals. One record per channel plus the shared last change.
class AudioModel {
public:
    void reset();
    // The residual that makes the decoder produce `byte` on `channel`;
    // updates the model as the decoder will.
    unsigned residualFor(unsigned channel, std::uint8_t byte);

private:
    struct Channel {
        int k[5] = {};
        int d[4] = {};
        int lastDelta = 0;
        std::uint32_t errors[11] = {};
        unsigned count = 0;
        int lastByte = 0;
    };
    Channel channels_[4];
    int channelDelta_ = 0;
};

class Rar20Writer {
public:
    // Table sets. The lengths are the whole list of the set (374 for LZ,
    // 257 per channel for multimedia). With `keep`, the set is written as
    // changes against the previous set's lengths.
    void lzTables(const Lengths& lengths, bool keep = false);
    void audioTables(unsigned channels, const Lengths& lengths, bool keep = false);
    // A set written exactly as given; the writer takes on the lengths that
    // the decoder will have after reading it.
    void tables(const TableSet& set);

    // LZ symbols.
    void literal(std::uint8_t byte);
    void literals(const Bytes& bytes);
    void repeatLast();  // 256
    // 257 + age (age 0 is the newest distance), then a length slot.
    void recentMatch(unsigned age, unsigned lengthSlot, unsigned lengthExtra = 0);
    // 261 + slot: length 2 at shortDistanceBase[slot] + 1 + extra.
    void shortMatch(unsigned slot, unsigned extra);
    void newTables();  // 269: follow it with a table set
    // 270 + lengthSlot, its extra bits, then the distance slot and its bits.
    void longMatch(unsigned lengthSlot, unsigned lengthExtra, unsigned distanceSlot,
                   unsigned distanceExtra);
    // A long match with the given length and distance: slots chosen and the
    // decoder's length additions for long distances taken off.
    void match(unsigned length, std::uint32_t distance);
    // Any main-table symbol, with no extra bits.
    void mainSymbol(unsigned symbol);

    // Multimedia symbols, on the current channel's code. A value 0 to 255
    // advances the channel; 256 (new tables) does not.
    void audioSymbol(unsigned symbol);
    // The residuals that make the decoder produce `bytes`.
    void audioBytes(const Bytes& bytes);

    // Raw bits, for damaged or unusual streams.
    void bits(std::uint32_t value, unsigned count) { out_.put(value, count); }

    // Ends the entry: returns its packed bytes (padded to a byte) and starts
    // the next entry's stream, keeping the state a solid entry continues.
    Bytes finishEntry();
    // The state the decoder clears for an entry without the solid flag.
    void startNonSolidEntry();

    const Lengths& previousLengths() const { return previous_; }
    unsigned currentChannel() const { return channel_; }
    // Bits written into the current entry so far: where the next code starts.
    std::size_t bitCount() const { return out_.bitCount(); }

private:
    void putCode(const std::vector<Code>& codes, unsigned symbol);
    void adopt(bool audio, unsigned channels, const Lengths& lengths);

    BitWriter out_;
    Lengths previous_ = Lengths(kMaxTableSize, 0);
    std::vector<Code> main_, distance_, recentLength_;
    std::vector<Code> audio_[4];
    unsigned channels_ = 1;
    unsigned channel_ = 0;
    AudioModel model_;
};

}  // namespace testsupport
