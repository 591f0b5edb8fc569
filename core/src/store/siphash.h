#pragma once
// SipHash-1-3, streaming. Made without keys (zero keys) it is the stable 64-bit hash behind
// names that must come out the same in every run (recovery folders, generated formula images);
// made with keys, a hash nobody who lacks them can aim at (a long text remembered for editing).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace store {

class SipHasher13 {
 public:
  SipHasher13() = default;  // zero keys
  // Keyed: a text's hash under a key nobody outside knows cannot be aimed at.
  SipHasher13(std::uint64_t k0, std::uint64_t k1) {
    v0_ ^= k0;
    v1_ ^= k1;
    v2_ ^= k0;
    v3_ ^= k1;
  }
  void write(const unsigned char* p, std::size_t n) {
    length_ += n;
    std::size_t i = 0;
    auto byte = [&] {
      tail_ |= static_cast<std::uint64_t>(p[i++]) << (8 * ntail_);
      if (++ntail_ == 8) {
        block(tail_);
        tail_ = 0;
        ntail_ = 0;
      }
    };
    while (i < n && ntail_ != 0) byte();
    if (n - i >= 8) i += words(p + i, n - i);
    while (i < n) byte();
  }
  void write_u64(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, 8);
  }
  std::uint64_t finish() {
    std::uint64_t b = (static_cast<std::uint64_t>(length_ & 0xff) << 56) | tail_;
    block(b);
    v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
  }
  // Whole words at once, read as the bytes one by one would build them; returns the bytes
  // taken. Kept out of line: inlined into a call with a short buffer, the compiler warns
  // about reads the loop never makes.
  [[gnu::noinline]] std::size_t words(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
      std::uint64_t m;
      std::memcpy(&m, p + i, 8);
      if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
      block(m);
    }
    return i;
  }
  void block(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  std::size_t ntail_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace store
