/*
 * Encodes RAR 2.0 packed data bit by bit, from code lengths up to whole matches and multimedia
 * samples. A table set has to come first: Rar20Writer turns lengths into code-length symbols,
 * writes them, then replays them on its own copy of the previous lengths to get the codes for the
 * symbols that follow. Matches are split into slots and extra bits, while multimedia bytes pass
 * through AudioModel, which predicts them as the decoder will. The length list, channel position
 * and model outlive an entry, so calls must follow the order in which the decoder meets the data.
 */
#include "support/bit_writer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

// First value of each length slot. The last slot starts at 224 and has 5 extra bits, so the table
// ends exactly at 255.
const unsigned kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const unsigned kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const unsigned kShortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

std::uint32_t distanceBase(unsigned slot)
{
    // Each base is the previous one plus 2 to the previous extra-bit count.
    std::uint32_t base = 0;
    for (unsigned s = 0; s < slot; ++s)
        base += 1u << distanceExtraBits(s);
    return base;
}

}  // namespace

void BitWriter::put(std::uint32_t value, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        // A byte is added when its first bit arrives, so the last byte is already padded with
        // zeros and a count of 0 adds nothing.
        if (bitCount_ % 8 == 0)
            bytes_.push_back(0);
        if ((value >> i) & 1)
            bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | 0x80 >> (bitCount_ % 8));
        ++bitCount_;
    }
}

static void putExtra(BitWriter& out, std::uint32_t value, unsigned count)
{
    // put() would drop the high bits silently. The count test keeps the shift below the width of
    // the type, where it is defined.
    if (count < 32 && (value >> count) != 0)
        throw std::invalid_argument("extra value " + std::to_string(value) + " does not fit " +
                                    std::to_string(count) + " bits");
    out.put(value, count);
}

// Hands out consecutive numbers from the shortest length to the longest and doubles the counter
// between lengths, so that a longer code does not begin with a shorter one. Lengths 2, 1, 2 give
// the binary codes 10, 0 and 11.
std::vector<Code> canonicalCodes(const Lengths& lengths)
{
    std::vector<Code> codes(lengths.size());
    std::uint32_t next = 0;
    for (unsigned length = 1; length <= 15; ++length) {
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] == length)
                codes[symbol] = Code{next++, length};
        }
        next <<= 1;
    }
    return codes;
}

// The size of the list sets the length, so duplicates can make it longer than needed. Five symbols
// get length 3; a symbol outside the alphabet makes at() throw.
Lengths uniformLengths(std::size_t alphabetSize, const std::vector<unsigned>& symbols)
{
    unsigned length = 1;
    while ((1u << length) < symbols.size())
        ++length;
    Lengths lengths(alphabetSize, 0);
    for (unsigned symbol : symbols)
        lengths.at(symbol) = static_cast<std::uint8_t>(length);
    return lengths;
}

unsigned codeLengthExtraBits(unsigned symbol)
{
    switch (symbol) {
    case 16: return 2;
    case 17: return 3;
    case 18: return 7;
    default: return 0;
    }
}

// Greedy from the front: a run of zeros first, then a repeat of the length before, then a single
// change. Runs set lengths outright, so `previous` matters just for the single changes.
std::vector<CodeLengthOp> codeLengthOps(const Lengths& lengths, const Lengths& previous)
{
    std::vector<CodeLengthOp> ops;
    const std::size_t n = lengths.size();
    const auto runOf = [&](std::size_t from, std::uint8_t value) {
        std::size_t end = from;
        while (end < n && lengths[end] == value)
            ++end;
        return end - from;
    };
    for (std::size_t i = 0; i < n;) {
        if (lengths[i] == 0) {
            const std::size_t zeros = runOf(i, 0);
            if (zeros >= 11) {
                // Seven extra bits reach 11 + 127 = 138. Of 140 zeros, 138 go here and the last
                // two are written as single changes.
                const std::size_t run = std::min<std::size_t>(zeros, 138);
                ops.push_back({18, static_cast<unsigned>(run - 11)});
                i += run;
                continue;
            }
            if (zeros >= 3) {
                ops.push_back({17, static_cast<unsigned>(zeros - 3)});
                i += zeros;
                continue;
            }
        }
        // The first position has no length before it to repeat.
        if (i > 0) {
            const std::size_t repeats = runOf(i, lengths[i - 1]);
            if (repeats >= 3) {
                const std::size_t run = std::min<std::size_t>(repeats, 6);
                ops.push_back({16, static_cast<unsigned>(run - 3)});
                i += run;
                continue;
            }
        }
        // Taken modulo 16 to fit symbols 0 to 15: going from 9 to 2 gives 9, and (9 + 9) & 15 is 2
        // again.
        ops.push_back({static_cast<unsigned>((lengths[i] - previous.at(i)) & 15), 0});
        ++i;
    }
    return ops;
}

std::array<std::uint8_t, kCodeLengthSymbols> writeTableSet(BitWriter& out, const TableSet& set)
{
    std::array<std::uint8_t, kCodeLengthSymbols> clLengths = set.codeLengthLengths;
    // At most 19 symbols are in use, so the uniform length is at most 5 and fits the 4-bit fields
    // below.
    if (std::all_of(clLengths.begin(), clLengths.end(), [](std::uint8_t l) { return l == 0; })) {
        std::vector<unsigned> used;
        for (const CodeLengthOp& op : set.ops) {
            if (std::find(used.begin(), used.end(), op.symbol) == used.end())
                used.push_back(op.symbol);
        }
        const Lengths uniform = uniformLengths(kCodeLengthSymbols, used);
        std::copy(uniform.begin(), uniform.end(), clLengths.begin());
    }

    out.put(set.audio ? 1 : 0, 1);
    out.put(set.keep ? 1 : 0, 1);
    if (set.audio)
        out.put(set.channels - 1, 2);
    for (std::uint8_t length : clLengths)
        out.put(length, 4);

    const std::vector<Code> codes = canonicalCodes(Lengths(clLengths.begin(), clLengths.end()));
    for (const CodeLengthOp& op : set.ops) {
        const Code& code = codes.at(op.symbol);
        // A code of length 0 would put no bits, and the decoder would read the rest of the set out
        // of step.
        if (code.length == 0)
            throw std::invalid_argument("code-length symbol without a code: " +
                                        std::to_string(op.symbol));
        out.put(code.bits, code.length);
        putExtra(out, op.extra, codeLengthExtraBits(op.symbol));
    }
    return clLengths;
}

unsigned lengthExtraBits(unsigned slot) { return slot < 8 ? 0 : (slot - 4) / 4; }

unsigned distanceExtraBits(unsigned slot)
{
    if (slot < 4)
        return 0;
    // Two slots share each bit count up to 15 bits at slots 32 and 33. The 14 slots after them
    // cover 65536 distances each, which ends slot 47 at exactly 1,048,576.
    if (slot < 34)
        return (slot - 2) / 2;
    return 16;
}

unsigned shortDistanceExtraBits(unsigned slot) { return kShortDistanceBits[slot]; }

Slot lengthSlot(unsigned value)
{
    if (value > 255)
        throw std::invalid_argument("length out of range");
    // Searching down finds the highest base not above the value, and base 0 ends the loop. Value 9
    // gives slot 8 (base 8, one extra bit) with extra 1.
    unsigned slot = 27;
    while (kLengthBase[slot] > value)
        --slot;
    return Slot{slot, value - kLengthBase[slot], lengthExtraBits(slot)};
}

Slot distanceSlot(std::uint32_t distance)
{
    if (distance < 1 || distance > (1u << 20))
        throw std::invalid_argument("distance out of range");
    // Bases count from distance 1, hence the minus one: distance 10 is looked up as 9 and gives
    // slot 6 (base 8, two extra bits) with extra 1.
    unsigned slot = 47;
    while (distanceBase(slot) > distance - 1)
        --slot;
    return Slot{slot, distance - 1 - distanceBase(slot), distanceExtraBits(slot)};
}

Slot shortDistanceSlot(unsigned distance)
{
    if (distance < 1 || distance > 256)
        throw std::invalid_argument("short distance out of range");
    unsigned slot = 7;
    while (kShortDistanceBase[slot] > distance - 1)
        --slot;
    return Slot{slot, distance - 1 - kShortDistanceBase[slot], kShortDistanceBits[slot]};
}

void AudioModel::reset() { *this = AudioModel(); }

// Returns prediction minus byte modulo 256, then trains the weights. Call it once per byte in
// stream order, since the channel record and the shared change both move on. After reset(), byte
// 130 is predicted as 0 and gives 126, because 0 - 126 is 130 modulo 256.
unsigned AudioModel::residualFor(unsigned channel, std::uint8_t byte)
{
    Channel& c = channels_[channel];
    ++c.count;
    // Oldest first, so that a term is moved before it is overwritten; d[1] needs the old d[0].
    c.d[3] = c.d[2];
    c.d[2] = c.d[1];
    c.d[1] = c.lastDelta - c.d[0];
    c.d[0] = c.lastDelta;

    // Weights count in eighths and start at 0, so at first the prediction is the last byte.
    // channelDelta_ still holds the change of the byte coded before this one, often on another
    // channel.
    long long p = 8LL * c.lastByte + static_cast<long long>(channelDelta_) * c.k[4];
    for (int i = 0; i < 4; ++i)
        p += static_cast<long long>(c.k[i]) * c.d[i];
    // Divide by 8 rounding toward minus infinity.
    const long long predicted = (p >= 0 ? p / 8 : -((-p + 7) / 8)) & 0xFF;
    const unsigned residual = static_cast<unsigned>(predicted - byte) & 0xFF;

    const int d = static_cast<int>(static_cast<std::int8_t>(residual)) * 8;
    const int terms[5] = {c.d[0], c.d[1], c.d[2], c.d[3], channelDelta_};
    c.errors[0] += static_cast<std::uint32_t>(std::abs(d));
    // Odd entries total the error for a weight one step lower, even entries for one step higher;
    // errors[0] stands for no change.
    for (int i = 0; i < 5; ++i) {
        c.errors[1 + 2 * i] += static_cast<std::uint32_t>(std::abs(d - terms[i]));
        c.errors[2 + 2 * i] += static_cast<std::uint32_t>(std::abs(d + terms[i]));
    }

    const int delta = static_cast<std::int8_t>(static_cast<std::uint8_t>(byte - c.lastByte));
    c.lastDelta = delta;
    channelDelta_ = delta;
    c.lastByte = byte;

    if (c.count % 32 == 0) {
        unsigned best = 0;
        // The strict comparison lets the lower index win a tie, so a total equal to errors[0]
        // changes nothing.
        for (unsigned i = 1; i < 11; ++i) {
            if (c.errors[i] < c.errors[best])
                best = i;
        }
        std::fill(std::begin(c.errors), std::end(c.errors), 0u);
        if (best != 0) {
            // Entries 1 and 2 belong to k[0], 9 and 10 to k[4]. The limits are tested before the
            // step, so a weight stays within -17 to 16.
            int& k = c.k[(best - 1) / 2];
            if (best % 2 == 1 && k >= -16)
                --k;
            else if (best % 2 == 0 && k < 16)
                ++k;
        }
    }
    return residual;
}

void Rar20Writer::lzTables(const Lengths& lengths, bool keep)
{
    if (lengths.size() != kLzTableSize)
        throw std::invalid_argument("an LZ table set has 374 lengths");
    TableSet set;
    set.keep = keep;
    // The changes must be taken against the same list that tables() replays them on: the kept one
    // or zeros.
    set.ops = codeLengthOps(lengths, keep ? previous_ : Lengths(kMaxTableSize, 0));
    tables(set);
}

void Rar20Writer::audioTables(unsigned channels, const Lengths& lengths, bool keep)
{
    if (channels < 1 || channels > 4 || lengths.size() != kAudioSymbols * channels)
        throw std::invalid_argument("a multimedia table set has 257 lengths per channel");
    TableSet set;
    set.audio = true;
    set.channels = channels;
    set.keep = keep;
    set.ops = codeLengthOps(lengths, keep ? previous_ : Lengths(kMaxTableSize, 0));
    tables(set);
}

void Rar20Writer::tables(const TableSet& set)
{
    writeTableSet(out_, set);

    // The lengths the decoder ends up with: a cleared or kept list, changed
    // by the symbols up to the set's size; later positions stay as they are.
    if (!set.keep)
        std::fill(previous_.begin(), previous_.end(), 0);
    const std::size_t size = set.audio ? kAudioSymbols * set.channels : kLzTableSize;
    Lengths lengths = previous_;
    std::size_t i = 0;
    for (const CodeLengthOp& op : set.ops) {
        if (i >= size)
            break;
        if (op.symbol < 16) {
            lengths[i] = static_cast<std::uint8_t>((previous_[i] + op.symbol) & 15);
            ++i;
            continue;
        }
        // A repeat at position 0 has nothing to copy and writes zeros.
        const std::uint8_t value = op.symbol == 16 && i > 0 ? lengths[i - 1] : 0;
        const unsigned run = op.extra + (op.symbol == 18 ? 11 : 3);
        for (unsigned r = 0; r < run && i < size; ++r)
            lengths[i++] = value;
    }
    previous_ = lengths;
    adopt(set.audio, set.channels, lengths);
}

void Rar20Writer::adopt(bool audio, unsigned channels, const Lengths& lengths)
{
    const auto slice = [&](std::size_t from, std::size_t count) {
        return canonicalCodes(Lengths(lengths.begin() + static_cast<std::ptrdiff_t>(from),
                                      lengths.begin() + static_cast<std::ptrdiff_t>(from + count)));
    };
    if (audio) {
        channels_ = channels;
        // The position survives a new set if it still exists there: channel 1 stays under two
        // channels, channel 3 goes back to 0.
        if (channel_ >= channels_)
            channel_ = 0;
        for (unsigned c = 0; c < channels; ++c)
            audio_[c] = slice(kAudioSymbols * c, kAudioSymbols);
    } else {
        main_ = slice(0, kMainSymbols);
        distance_ = slice(kMainSymbols, kDistanceSymbols);
        recentLength_ = slice(kMainSymbols + kDistanceSymbols, kRecentLengthSymbols);
    }
}

void Rar20Writer::putCode(const std::vector<Code>& codes, unsigned symbol)
{
    // Also catches a symbol written before the first table set, while the code lists are empty.
    if (symbol >= codes.size() || codes[symbol].length == 0)
        throw std::invalid_argument("symbol without a code: " + std::to_string(symbol));
    out_.put(codes[symbol].bits, codes[symbol].length);
}

void Rar20Writer::literal(std::uint8_t byte) { putCode(main_, byte); }

void Rar20Writer::literals(const Bytes& bytes)
{
    for (std::uint8_t b : bytes)
        literal(b);
}

void Rar20Writer::repeatLast() { putCode(main_, 256); }

void Rar20Writer::recentMatch(unsigned age, unsigned slot, unsigned lengthExtra)
{
    // Ages 0 to 3 use symbols 257 to 260; 261 already begins the short matches.
    putCode(main_, 257 + age);
    putCode(recentLength_, slot);
    putExtra(out_, lengthExtra, lengthExtraBits(slot));
}

void Rar20Writer::shortMatch(unsigned slot, unsigned extra)
{
    putCode(main_, 261 + slot);
    putExtra(out_, extra, kShortDistanceBits[slot]);
}

void Rar20Writer::newTables() { putCode(main_, 269); }

void Rar20Writer::longMatch(unsigned lengthSlotNumber, unsigned lengthExtra,
                            unsigned distanceSlotNumber, unsigned distanceExtra)
{
    putCode(main_, 270 + lengthSlotNumber);
    putExtra(out_, lengthExtra, lengthExtraBits(lengthSlotNumber));
    putCode(distance_, distanceSlotNumber);
    putExtra(out_, distanceExtra, distanceExtraBits(distanceSlotNumber));
}

// The shortest length is 3, or 4 from distance 8192 and 5 from 262144. Length 10 at distance 10000
// is stored as 10 - 3 - 1 = 6, so length slot 6, with distance slot 26 and extra 9999 - 8192 =
// 1807.
void Rar20Writer::match(unsigned length, std::uint32_t distance)
{
    const unsigned bonus = (distance >= 8192 ? 1 : 0) + (distance >= 262144 ? 1 : 0);
    if (length < 3 + bonus)
        throw std::invalid_argument("match too short for its distance");
    const Slot l = lengthSlot(length - 3 - bonus);
    const Slot d = distanceSlot(distance);
    longMatch(l.slot, l.extra, d.slot, d.extra);
}

void Rar20Writer::mainSymbol(unsigned symbol) { putCode(main_, symbol); }

void Rar20Writer::audioSymbol(unsigned symbol)
{
    putCode(audio_[channel_], symbol);
    if (symbol < 256)
        channel_ = (channel_ + 1) % channels_;
}

void Rar20Writer::audioBytes(const Bytes& bytes)
{
    // The residual is worked out for the current channel before audioSymbol() moves to the next
    // one.
    for (std::uint8_t b : bytes)
        audioSymbol(model_.residualFor(channel_, b));
}

Bytes Rar20Writer::finishEntry()
{
    Bytes packed = out_.bytes();
    // Just the stream starts afresh; codes, previous lengths, channel and model carry over to a
    // solid entry.
    out_ = BitWriter();
    return packed;
}

// Leaves the stream and the current codes alone, so call it after finishEntry() and write a table
// set next.
void Rar20Writer::startNonSolidEntry()
{
    std::fill(previous_.begin(), previous_.end(), 0);
    channel_ = 0;
    model_.reset();
}

}  // namespace testsupport
