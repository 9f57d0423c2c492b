#pragma once
// The decoder's loops read their input through a 64-bit register of bits
// (BitWindow) rather than by the byte-wise peek of bit_input.h.

#include <cstdint>
#include <cstring>

namespace unpack {

inline std::uint64_t loadBigEndian64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = r << 8 | p[i];
    return r;
#endif
}

inline std::uint32_t loadBigEndian32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__)
    return __builtin_bswap32(v);
#else
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
#endif
}

// The masks of the low n bits, n from 0 to 31: one load where building the
// mask takes three instructions and the shift count's register.
struct LowBitMasks {
    std::uint32_t mask[32];
    constexpr LowBitMasks() : mask()
    {
        for (std::uint32_t n = 0; n < 32; ++n)
            mask[n] = (1u << n) - 1;
    }
};
inline constexpr LowBitMasks kLowBits;

// The input from a bit position on, most significant bit first: the next
// `count_` bits at the top of `bits_`. Bits below them are the bits that
// follow in the buffer or zeros, so that OR-ing the same bytes in again
// changes nothing.
//
// The register is as wide as the processor's: 64 bits where the build is
// 64-bit, 32 bits elsewhere (a 64-bit shift there is a chain of double
// shifts and moves). A refill leaves at least kRefilled bits: 56, enough
// for every read of an LZ symbol; or 24, enough for a code and its extra
// bits but not for a match's two, so the loops top up between them as
// refillBetween() does (nothing where the register is wide).
//
// Reads stay inside the input buffer when the window is made and topped up
// only at positions whose byte is at most kRefillInLoop: the register then
// reaches at most 8 bytes ahead, and one 8-byte load from there ends before
// byte kRefillInLoop + 16 (8178 of 8192). Bytes past inputEnd are read as
// peekBits reads them, from the same buffer.
class BitWindow {
public:
#if defined(__x86_64__) || defined(__aarch64__) || defined(_WIN64) || defined(__LP64__)
    using Word = std::uint64_t;
    static Word load(const std::uint8_t* p) { return loadBigEndian64(p); }
#else
    using Word = std::uint32_t;
    static Word load(const std::uint8_t* p) { return loadBigEndian32(p); }
#endif
    static constexpr std::uint32_t kWordBits = 8 * sizeof(Word);
    static constexpr std::uint32_t kRefilled = kWordBits - 8;

    BitWindow(const std::uint8_t* input, std::uint32_t at) : input_(input), next_(at >> 3)
    {
        refill();
        skip(at & 7);
    }

    // At least kRefilled bits afterwards: as many whole bytes as fit.
    void refill()
    {
        bits_ |= load(input_ + next_) >> count_;
        next_ += (kWordBits - 1 - count_) >> 3;
        count_ |= kRefilled;
    }

    // Tops up only when fewer than `needed` bits are left.
    void refillBelow(std::uint32_t needed)
    {
        if (count_ < needed)
            refill();
    }

    // Between the reads of one LZ symbol: a refill where a refill's bits
    // do not hold them all.
    void refillBetween()
    {
        if (kRefilled < 51)
            refill();
    }

    std::uint32_t peek16() const { return static_cast<std::uint32_t>(bits_ >> (kWordBits - 16)); }
    // The next kWordBits - `shift` bits (`shift` from kWordBits - 16 to
    // kWordBits - 1), for a lookup whose width is known only at run time.
    std::uint32_t peekTop(std::uint32_t shift) const
    {
        return static_cast<std::uint32_t>(bits_ >> shift);
    }
    void skip(std::uint32_t count)
    {
        bits_ <<= count;
        count_ -= count;
    }
    // `count` of 0 to 16 bits as a number.
    std::uint32_t take(std::uint32_t count)
    {
        const std::uint32_t value = peek16() >> (16 - count);
        skip(count);
        return value;
    }
    // Consumes the bits a run entry (lz_run_entries.h) counts in its low
    // five bits, its sixth being 0: where the register is 64 bits wide the
    // shift takes the entry as its count, since it reads only the count's
    // low six bits, so no mask waits between the entry's load and the shift
    // that leads to the next lookup.
    void skipEntry(std::uint32_t entry)
    {
        bits_ <<= entry & (kWordBits - 1);
        count_ -= entry & 31;
    }
    // Consumes a code and the `extra` bits after it, as a run entry counts
    // them, and returns the extra bits as a number. The extra bits come from
    // the register as it was, so that their value waits only for the entry,
    // not for the skip.
    std::uint32_t takeWithCode(std::uint32_t entry, std::uint32_t extra)
    {
        const Word before = bits_;
        skipEntry(entry);
        // Where the register is 64 bits wide, a shift by 64 - total is one by
        // the negated entry; the 32-bit loop keeps the subtraction from the
        // masked count, which ran as fast there.
        const std::uint32_t shift =
            kWordBits == 64 ? (kWordBits - entry) & (kWordBits - 1) : kWordBits - (entry & 31);
        return static_cast<std::uint32_t>(before >> shift) & kLowBits.mask[extra];
    }
    // How many of the register's bits are input: a code of up to that many
    // bits can be read without a refill.
    std::uint32_t bitCount() const { return count_; }
    // The byte after the last one in the register: position() is at most
    // 8 times it, so a test on it alone can stop a run early, never late.
    std::uint32_t nextByte() const { return next_; }
    // The consumed bits' end: inputPos * 8 + inputBit.
    std::uint32_t position() const { return next_ * 8 - count_; }
    // Back (or on) to an earlier position() of the same input.
    void moveTo(std::uint32_t at) { *this = BitWindow(input_, at); }

private:
    const std::uint8_t* input_;
    Word bits_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t next_;
};

}  // namespace unpack
