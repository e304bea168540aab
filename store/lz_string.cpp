#include "store/lz_string.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace penlore::store {

namespace {

// Packs codes of varying width into 15-bit units, lowest bit of each code first.
class BitWriter {
 public:
  explicit BitWriter(std::u16string& out) : out_(out) {}

  void write(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      pushBit(value & 1);
      value >>= 1;
    }
  }
  // The marker written before a literal: `bits` bits holding `flag` in the first one.
  void writeFlag(std::uint32_t flag, int bits) { write(flag, bits); }

  void finish() {
    // Pad the last unit with zero bits.
    while (true) {
      value_ <<= 1;
      if (position_ == kBits - 1) {
        out_.push_back(static_cast<char16_t>(value_ + 32));
        break;
      }
      ++position_;
    }
  }

 private:
  static constexpr int kBits = 15;

  void pushBit(std::uint32_t bit) {
    value_ = (value_ << 1) | bit;
    if (position_ == kBits - 1) {
      position_ = 0;
      out_.push_back(static_cast<char16_t>(value_ + 32));
      value_ = 0;
    } else {
      ++position_;
    }
  }

  std::u16string& out_;
  std::uint32_t value_ = 0;
  int position_ = 0;
};

// Dictionary edges (code of a phrase, next code unit) → code of the longer phrase, in an
// open-addressed table whose slots hold key and value together (one cache line per probe).
class EdgeTable {
 public:
  EdgeTable() { resize(1 << 12); }

  std::int32_t find(std::uint32_t prefix, char16_t c) const {
    std::uint64_t key = makeKey(prefix, c);
    for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.value;
      if (s.key == kEmpty) return -1;
    }
  }

  void insert(std::uint32_t prefix, char16_t c, std::int32_t code) {
    if ((count_ + 1) * 2 > slots_.size()) resize(slots_.size() * 2);
    place(makeKey(prefix, c), code);
    ++count_;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Slot {
    std::uint64_t key;
    std::int32_t value;
  };

  static std::uint64_t makeKey(std::uint32_t prefix, char16_t c) {
    return (std::uint64_t{prefix} << 16) | c;
  }
  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
  }
  void place(std::uint64_t key, std::int32_t value) {
    std::size_t i = slot(key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
    slots_[i] = Slot{key, value};
  }
  void resize(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{kEmpty, 0});
    mask_ = size - 1;
    shift_ = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --shift_;
    for (const Slot& s : old)
      if (s.key != kEmpty) place(s.key, s.value);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
  int shift_ = 0;
};

// The JavaScript library keeps its dictionary in a plain object, where assigning the key
// "__proto__" has no effect: that phrase never enters the dictionary, although its code number
// is used up. Matching the byte output means skipping it too.
bool isProtoKey(std::u16string_view phrase) { return phrase == u"__proto__"; }

}  // namespace

std::u16string compressToUTF16(std::u16string_view input) {
  std::u16string out;
  out.reserve(input.size() / 3 + 16);
  BitWriter writer(out);

  // Single code units: their code, and whether the literal is still to be written.
  std::vector<std::int32_t> single(65536, -1);
  std::vector<bool> toCreate(65536, false);
  EdgeTable edges;
  struct LastEdge {
    std::int32_t code = -1;
    char16_t unit = 0;
  };
  std::vector<LastEdge> lastEdge(1024);

  std::uint32_t enlargeIn = 2;
  std::uint32_t dictSize = 3;
  int numBits = 2;

  bool haveW = false;
  std::uint32_t wCode = 0;
  std::size_t wStart = 0, wLength = 0;  // the phrase w as a slice of the input

  auto bumpWidth = [&] {
    if (--enlargeIn == 0) {
      enlargeIn = 1u << numBits;
      ++numBits;
    }
  };

  auto emitW = [&] {
    char16_t first = input[wStart];
    if (wLength == 1 && toCreate[first]) {
      if (first < 256) {
        writer.writeFlag(0, numBits);
        writer.write(first, 8);
      } else {
        writer.writeFlag(1, numBits);
        writer.write(first, 16);
      }
      bumpWidth();
      toCreate[first] = false;
    } else {
      writer.write(wCode, numBits);
    }
    bumpWidth();
  };

  for (std::size_t i = 0; i < input.size(); ++i) {
    char16_t c = input[i];
    if (single[c] < 0) {
      single[c] = static_cast<std::int32_t>(dictSize++);
      toCreate[c] = true;
    }
    if (!haveW) {
      haveW = true;
      wCode = static_cast<std::uint32_t>(single[c]);
      wStart = i;
      wLength = 1;
      continue;
    }
    // Each phrase remembers the last extension taken from it: repeated text follows the same
    // edges again, and this small array stays in cache where the edge table would not.
    if (wCode < lastEdge.size() && lastEdge[wCode].unit == c && lastEdge[wCode].code >= 0) {
      wCode = static_cast<std::uint32_t>(lastEdge[wCode].code);
      ++wLength;
      continue;
    }
    std::int32_t next = edges.find(wCode, c);
    if (next >= 0) {
      if (wCode >= lastEdge.size()) lastEdge.resize(std::max<std::size_t>(wCode + 1, lastEdge.size() * 2), LastEdge{});
      lastEdge[wCode] = LastEdge{next, c};
      wCode = static_cast<std::uint32_t>(next);
      ++wLength;
      continue;
    }
    emitW();
    std::uint32_t code = dictSize++;
    if (!(wLength == 8 && isProtoKey(input.substr(wStart, 9))))
      edges.insert(wCode, c, static_cast<std::int32_t>(code));
    wCode = static_cast<std::uint32_t>(single[c]);
    wStart = i;
    wLength = 1;
  }
  if (haveW) emitW();

  writer.write(2, numBits);
  writer.finish();
  out.push_back(u' ');
  return out;
}

namespace {

class BitReader {
 public:
  explicit BitReader(std::u16string_view data) : data_(data) { value_ = unit(0); }

  std::uint32_t read(int bits) {
    std::uint32_t result = 0;
    for (int i = 0; i < bits; ++i) {
      bool bit = (value_ & position_) != 0;
      position_ >>= 1;
      if (position_ == 0) {
        position_ = kReset;
        value_ = unit(index_++);
      }
      if (bit) result |= 1u << i;
    }
    return result;
  }
  std::size_t index() const { return index_; }

 private:
  static constexpr std::int32_t kReset = 16384;
  // Units past the end read as zero bits, as the JavaScript library's NaN does.
  std::int32_t unit(std::size_t i) const {
    return i < data_.size() ? static_cast<std::int32_t>(data_[i]) - 32 : 0;
  }

  std::u16string_view data_;
  std::int32_t value_ = 0;
  std::int32_t position_ = kReset;
  std::size_t index_ = 1;
};

}  // namespace

std::optional<std::u16string> decompressFromUTF16(std::u16string_view compressed,
                                                  std::size_t maxLength) {
  if (compressed.empty()) return std::nullopt;
  BitReader reader(compressed);

  // Every phrase is a slice of the output already written, so none is copied. Codes 0 to 2 are
  // the markers (8-bit literal, 16-bit literal, end of stream).
  struct Slice {
    std::size_t start;
    std::size_t length;
  };
  std::vector<Slice> dictionary(3, Slice{0, 0});
  std::u16string result;

  std::uint32_t enlargeIn = 4;
  int numBits = 3;
  auto bumpWidth = [&] {
    if (--enlargeIn == 0) {
      enlargeIn = 1u << numBits;
      ++numBits;
    }
  };

  std::uint32_t first = reader.read(2);
  if (first == 2) return std::u16string();
  if (first > 2) return std::nullopt;
  result.push_back(static_cast<char16_t>(reader.read(first == 0 ? 8 : 16)));
  dictionary.push_back(Slice{0, 1});
  Slice w{0, 1};

  while (true) {
    if (reader.index() > compressed.size()) return std::nullopt;
    std::uint32_t c = reader.read(numBits);
    if (c == 2) return result;

    Slice entry{result.size(), 0};
    if (c < 2) {
      // A new single unit: it becomes a phrase and is what follows in the output.
      char16_t unit = static_cast<char16_t>(reader.read(c == 0 ? 8 : 16));
      dictionary.push_back(Slice{result.size(), 1});
      bumpWidth();
      result.push_back(unit);
      entry.length = 1;
    } else if (c < dictionary.size()) {
      Slice phrase = dictionary[c];
      if (result.size() + phrase.length > maxLength) return std::nullopt;
      result.append(result, phrase.start, phrase.length);
      entry.length = phrase.length;
    } else if (c == dictionary.size()) {
      // The phrase being defined right now: w followed by its own first unit.
      if (result.size() + w.length + 1 > maxLength) return std::nullopt;
      result.append(result, w.start, w.length);
      result.push_back(result[w.start]);
      entry.length = w.length + 1;
    } else {
      return std::nullopt;
    }
    if (result.size() > maxLength) return std::nullopt;

    // w followed by the first unit of the entry, which the output holds right after w.
    dictionary.push_back(Slice{w.start, w.length + 1});
    bumpWidth();
    w = entry;
  }
}

}  // namespace penlore::store
