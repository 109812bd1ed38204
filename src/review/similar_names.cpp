#include "review/similar_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

namespace talven {

namespace {

// A compared text of up to 16 bytes in one register, byte i at bits 8i, so
// that equal beginnings and endings are found in a few word operations.
// Texts are put into words by copying their bytes, which places byte i at
// bits 8i only on a little-endian machine (as the store's sort assumes).
__extension__ typedef unsigned __int128 Word;
static_assert(std::endian::native == std::endian::little);

constexpr int MaxLength = 16;

constexpr std::array<std::uint8_t, 256> makeFold() {
  std::array<std::uint8_t, 256> fold{};
  for (int i = 0; i < 256; ++i) fold[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (int c = 'A'; c <= 'Z'; ++c)
    fold[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c + 32);
  // Code page 437 has both cases only for these letters (capital, small).
  constexpr std::pair<int, int> accented[] = {{128, 135}, {154, 129}, {144, 130}, {142, 132},
                                              {143, 134}, {146, 145}, {153, 148}, {165, 164}};
  for (auto [capital, small] : accented) {
    fold[static_cast<std::size_t>(capital)] = static_cast<std::uint8_t>(small);
  }
  return fold;
}
constexpr std::array<std::uint8_t, 256> Fold = makeFold();

bool ignored(std::uint8_t c) {
  return c == ' ' || c == '-' || c == '\'' || c == '.';
}

// How many bytes each name of a pair may have to lose before the two meet
// in a shared index entry, by the length of the shorter: an edit within the
// rule's distance costs at most one deletion on each side (a substitution or
// a swap deletes the letter on both, an insertion on one).
int allowedDeletions(int shorter) {
  return shorter >= 8 ? 2 : shorter >= 4 ? 1 : 0;
}

bool isSwap(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

// The distance by the full table, without first dropping equal ends.
int tableDistance(std::string_view a, std::string_view b, int limit) {
  assert(a.size() <= MaxLength && b.size() <= MaxLength);
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  if (std::abs(n - m) > limit) return limit + 1;
  std::uint8_t d[MaxLength + 1][MaxLength + 1];
  for (int i = 0; i <= n; ++i) d[i][0] = static_cast<std::uint8_t>(i);
  for (int j = 0; j <= m; ++j) d[0][j] = static_cast<std::uint8_t>(j);
  for (int i = 1; i <= n; ++i) {
    const char x = a[static_cast<std::size_t>(i - 1)];
    for (int j = 1; j <= m; ++j) {
      const char y = b[static_cast<std::size_t>(j - 1)];
      int v = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x != y ? 1 : 0)});
      if (i > 1 && j > 1 && x == b[static_cast<std::size_t>(j - 2)] &&
          a[static_cast<std::size_t>(i - 2)] == y) {
        v = std::min(v, d[i - 2][j - 2] + 1);
      }
      d[i][j] = static_cast<std::uint8_t>(v);
    }
  }
  return std::min<int>(d[n][m], limit + 1);
}

// Drops the bytes two texts share at their beginnings and then at their
// endings: they change no distance, and what is left is what differs.
void dropEqualEnds(std::string_view& a, std::string_view& b) {
  while (!a.empty() && !b.empty() && a.front() == b.front()) {
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  while (!a.empty() && !b.empty() && a.back() == b.back()) {
    a.remove_suffix(1);
    b.remove_suffix(1);
  }
}

// Whether one edit at most lies between two texts: once their equal ends
// are dropped, what is left is one byte or none on each side, or a swap.
bool withinOne(std::string_view a, std::string_view b) {
  dropEqualEnds(a, b);
  return (a.size() <= 1 && b.size() <= 1) ||
         (a.size() == 2 && b.size() == 2 && a[0] == b[1] && a[1] == b[0]);
}

// Whether two edits at most lie between texts whose first bytes differ:
// some edit must take the first byte (a change, a removal, an addition or a
// swap), and one edit at most may remain. This is the alignment table's
// recurrence read from the front, without the table.
bool withinTwo(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.size() + b.size() <= 2;
  return withinOne(a.substr(1), b.substr(1)) || withinOne(a.substr(1), b) ||
         withinOne(a, b.substr(1)) ||
         (a.size() >= 2 && b.size() >= 2 && a[0] == b[1] && a[1] == b[0] &&
          withinOne(a.substr(2), b.substr(2)));
}

// Whether what differs between two texts, once their equal beginnings and
// endings are dropped, is digits alone: numbered names (Unknown1, Unknown2;
// Person007, Person008) are different people's placeholders, not spellings.
bool onlyDigitsDiffer(std::string_view a, std::string_view b) {
  dropEqualEnds(a, b);
  auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return a.size() + b.size() > 0 && digits(a) && digits(b);
}

bool textsMatch(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  if (onlyDigitsDiffer(a, b)) return false;
  const std::size_t shorter = std::min(a.size(), b.size());
  if (shorter < 4) return false;
  if (shorter == 4) return a.size() == b.size() && isSwap(a, b);
  return alignmentDistance(a, b, 2) <= (shorter >= 8 ? 2 : 1);
}

Word wordOf(std::uint64_t low, std::uint64_t high) {
  return (Word{high} << 64) | low;
}

std::uint8_t byteAt(Word text, int i) {
  return static_cast<std::uint8_t>(text >> (8 * i));
}

// The number of equal bytes at the low (first) and the high (last) end of
// two words, given their exclusive or.
int equalLow(Word difference) {
  const auto low = static_cast<std::uint64_t>(difference);
  const auto high = static_cast<std::uint64_t>(difference >> 64);
  if (low != 0) return std::countr_zero(low) / 8;
  return high != 0 ? 8 + std::countr_zero(high) / 8 : MaxLength;
}

int equalHigh(Word difference) {
  const auto low = static_cast<std::uint64_t>(difference);
  const auto high = static_cast<std::uint64_t>(difference >> 64);
  if (high != 0) return std::countl_zero(high) / 8;
  return low != 0 ? 8 + std::countl_zero(low) / 8 : MaxLength;
}

// The index keys. A text's sum is the polynomial sum of its bytes b[k] *
// Base^k (modulo 2^64), so that the sum of the text left by deleting a byte
// or two follows from the running sums of the whole text in an addition or
// two (see eachKey). Equal texts always give equal keys; the rare unequal
// texts that share one are weeded out by the check that follows every
// lookup.
constexpr std::uint64_t Base = 0x9E3779B97F4A7C15ULL;

constexpr std::uint64_t inverseOf(std::uint64_t odd) {
  // Newton's iteration doubles the correct low bits each time: 3, 6, ..., 96.
  std::uint64_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}
constexpr std::uint64_t BaseInverse = inverseOf(Base);
static_assert(Base * BaseInverse == 1);

// The running sums of a text: sums[k] is the sum of its first k bytes.
void runningSums(std::uint64_t low, std::uint64_t high, int length,
                 std::uint64_t (&sums)[MaxLength + 1]) {
  unsigned char bytes[MaxLength];
  std::memcpy(bytes, &low, 8);
  std::memcpy(bytes + 8, &high, 8);
  std::uint64_t power = 1;
  sums[0] = 0;
  for (int k = 0; k < length; ++k) {
    sums[k + 1] = sums[k] + bytes[k] * power;
    power *= Base;
  }
}

// The key of a text of the given length and sum. The top bits choose the
// bucket and the next are kept as a check: the sum's low bits depend on
// the low bits of the bytes alone, so they are mixed into the top.
std::uint64_t keyOf(std::uint64_t sum, int length) {
  std::uint64_t h = sum + static_cast<std::uint64_t>(length) * 0x165667B19E3779F9ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 29);
}

// A key for a scratch table of whole texts, cheaper than their index key.
std::uint64_t scratchKeyOf(std::uint64_t low, std::uint64_t high, int length) {
  std::uint64_t h = low * 0x9E3779B97F4A7C15ULL ^ high * 0xC2B2AE3D27D4EB4FULL ^
                    static_cast<std::uint64_t>(length);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 29);
}

std::uint64_t keyOf(std::uint64_t low, std::uint64_t high, int length) {
  std::uint64_t sums[MaxLength + 1];
  runningSums(low, high, length, sums);
  return keyOf(sums[length], length);
}

// An index entry: 14 bits of its key below those of its bucket (the
// bucket is where the entry lies), the bytes its class deleted to reach
// the key, and the class. Entries whose keys differ mostly differ in
// these bits, so a lookup or a pairing passes over them without visiting
// their classes; the rare ones that agree by chance are weeded out with
// the rule itself.
constexpr int CheckBits = 14;

// The check bits of a key whose top prefixBits choose its part and bucket.
std::uint32_t checkOf(std::uint64_t key, int prefixBits) {
  return static_cast<std::uint32_t>(key << prefixBits >> (64 - CheckBits));
}
std::uint32_t entryOf(std::uint32_t check, int deleted, std::int32_t cls) {
  return check << 18 | static_cast<std::uint32_t>(deleted) << 16 | static_cast<std::uint32_t>(cls);
}
std::uint32_t entryCheck(std::uint32_t entry) {
  return entry >> 18;
}
int entryDeleted(std::uint32_t entry) {
  return static_cast<int>((entry >> 16) & 3);
}
std::int32_t entryClass(std::uint32_t entry) {
  return static_cast<std::int32_t>(entry & 0xFFFF);
}

// Whether a key two classes share can justify their pair: each reached it
// by deleting no more bytes than the rule for the shorter of them allows
// (another key of the same two may still justify it).
bool keyJustifies(int length, int deleted, int otherLength, int otherDeleted) {
  const int allowed = allowedDeletions(std::min(length, otherLength));
  return deleted <= allowed && otherDeleted >= 0 && otherDeleted <= allowed;
}

// Runs work(0) here and work(1) on a second thread at the same time; when
// no second thread can be had (the only system_error here), this one runs
// both in turn. The two must write nothing in common.
template <class Work>
void onTwoThreads(const Work& work) {
  bool firstDone = false, secondDone = false;
  try {
    std::jthread second([&] {
      work(1);
      secondDone = true;
    });
    work(0);
    firstDone = true;
  } catch (const std::system_error&) {
  }
  if (!firstDone) work(0);
  if (!secondDone) work(1);
}

// Positions 1.. by their use (at most 2^31 each), most used first and in
// table order among equals: a stable radix sort, 11 bits at a time, with
// the passes left out whose digit is the same for all (the high ones, on
// most lists).
std::vector<std::int32_t> byUse(const std::vector<std::int64_t>& uses) {
  std::vector<std::int32_t> order, sorted(uses.size() - 1);
  for (std::size_t p = 1; p < uses.size(); ++p) order.push_back(static_cast<std::int32_t>(p));
  auto digit = [&](std::int32_t p, int shift) {
    const auto turned =
        static_cast<std::uint32_t>((std::int64_t{1} << 31) - uses[static_cast<std::size_t>(p)]);
    return (turned >> shift) & 0x7FF;
  };
  for (int shift = 0; shift < 33; shift += 11) {
    std::array<std::uint32_t, 0x800 + 1> start{};
    for (std::int32_t p : order) ++start[digit(p, shift) + 1];
    if (std::find(start.begin(), start.end(), order.size()) != start.end()) continue;
    std::partial_sum(start.begin(), start.end(), start.begin());
    for (std::int32_t p : order) sorted[start[digit(p, shift)]++] = p;
    order.swap(sorted);
  }
  return order;
}

}  // namespace

std::string comparedText(std::string_view name) {
  std::string text;
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (!ignored(byte)) text.push_back(static_cast<char>(Fold[byte]));
  }
  return text;
}

int alignmentDistance(std::string_view a, std::string_view b, int limit) {
  // Equal beginnings and endings change no distance, and most pairs checked
  // differ in a letter or two: what is left is a small table.
  dropEqualEnds(a, b);
  return tableDistance(a, b, limit);
}

bool similarSpellings(std::string_view a, std::string_view b) {
  const std::string x = comparedText(a), y = comparedText(b);
  return x.size() <= MaxLength && y.size() <= MaxLength && textsMatch(x, y);
}

// Every key a class is filed under, with the bytes deleted and the key's
// length: the text itself, and the texts left by deleting up to as many
// bytes as its length allows.
//
// With S the running sums and I the inverse of the base, deleting byte i
// leaves S[i] + I (S[n] - S[i+1]) and deleting bytes i < j leaves
// S[i] + I (S[j] - S[i+1]) + I^2 (S[n] - S[j+1]): a part for i, a part for
// j and a part for the text, added.
template <class Visit>
void SimilarNames::eachKey(std::int32_t cls, Visit visit) const {
  const Class& t = classes_[static_cast<std::size_t>(cls)];
  const int length = t.length;
  const int allowed = allowedDeletions(length);
  std::uint64_t sums[MaxLength + 1];
  runningSums(t.low, t.high, length, sums);
  const std::uint64_t whole = sums[length];
  visit(keyOf(whole, length), 0, length);
  if (allowed == 0) return;
  const Word text = wordOf(t.low, t.high);
  constexpr std::uint64_t I = BaseInverse, II = BaseInverse * BaseInverse;
  const std::uint64_t textPart = II * whole;
  for (int i = 0; i < length; ++i) {
    // Deleting either of two equal neighbours leaves the same text: file it once.
    if (i > 0 && byteAt(text, i) == byteAt(text, i - 1)) continue;
    visit(keyOf(sums[i] + I * (whole - sums[i + 1]), length - 1), 1, length - 1);
    if (allowed < 2) continue;
    const std::uint64_t firstPart = sums[i] - I * sums[i + 1];
    for (int j = i + 1; j < length; ++j) {
      if (j - 1 > i && byteAt(text, j) == byteAt(text, j - 1)) continue;
      const std::uint64_t secondPart = I * sums[j] - II * sums[j + 1];
      visit(keyOf(firstPart + secondPart + textPart, length - 2), 2, length - 2);
    }
  }
}

std::int32_t SimilarNames::newClass(std::uint64_t low, std::uint64_t high, std::uint8_t length) {
  classes_.push_back({low, high, 0, length});
  return static_cast<std::int32_t>(classes_.size() - 1);
}

// The rule for two classes, whose texts differ. Equal beginnings and
// endings are dropped in a few word operations (they change no distance),
// leaving the letter or two that differ for the table.
bool SimilarNames::textsSimilar(std::int32_t a, std::int32_t b) const {
  return textsSimilar(classes_[static_cast<std::size_t>(a)], classes_[static_cast<std::size_t>(b)]);
}

bool SimilarNames::textsSimilar(const Class& ca, const Class& cb) {
  const int la = ca.length, lb = cb.length;
  const int shorter = std::min(la, lb);
  // No rule reaches past two edits, and each edit changes the length by
  // one at most.
  if (shorter < 4 || std::abs(la - lb) > 2) return false;
  const Word x = wordOf(ca.low, ca.high), y = wordOf(cb.low, cb.high);
  const int prefix = std::min(equalLow(x ^ y), shorter);
  const int suffix = std::min(
      equalHigh((x << (8 * (MaxLength - la))) ^ (y << (8 * (MaxLength - lb)))), shorter - prefix);
  const int nx = la - prefix - suffix, ny = lb - prefix - suffix;
  char mx[MaxLength], my[MaxLength];
  const Word restX = x >> (8 * prefix), restY = y >> (8 * prefix);
  std::memcpy(mx, &restX, sizeof mx);
  std::memcpy(my, &restY, sizeof my);
  const std::string_view restA{mx, static_cast<std::size_t>(nx)};
  const std::string_view restB{my, static_cast<std::size_t>(ny)};
  // What is left differs at both of its ends: one edit covers it only as a
  // single change, addition, removal or swap.
  const bool swap = nx == 2 && ny == 2 && mx[0] == my[1] && mx[1] == my[0];
  const bool near = shorter == 4
                        ? swap
                        : swap || (nx <= 1 && ny <= 1) || (shorter >= 8 && withinTwo(restA, restB));
  // The digits rule last: most pairs checked fail before it.
  return near && !onlyDigitsDiffer(restA, restB);
}

// other shares a key of keyLength with cls, which deleted `deleted` bytes
// to reach it: a candidate, unless the shared key cannot justify the pair
// (another key of the same two may). Its class is fetched now, to be there
// when the candidates are settled.
void SimilarNames::collect(Search& search, std::int32_t cls, std::int32_t other, int otherLength,
                           int deleted, int keyLength) const {
  if (other == cls || !keyJustifies(classes_[static_cast<std::size_t>(cls)].length, deleted,
                                    otherLength, otherLength - keyLength)) {
    return;
  }
  search.candidates.push_back(other);
  __builtin_prefetch(&classes_[static_cast<std::size_t>(other)]);
}

// Checks each candidate of cls once and keeps the similar ones as pairs.
void SimilarNames::settle(Search& search, std::int32_t cls,
                          std::span<const std::int32_t> candidates) const {
  for (std::int32_t other : candidates) {
    std::int32_t& seenBy = search.seenBy[static_cast<std::size_t>(other)];
    if (seenBy == cls) continue;
    seenBy = cls;
    if (!textsSimilar(cls, other)) continue;
    search.pairs.push_back(cls);
    search.pairs.push_back(other);
  }
}

void SimilarNames::queryRange(Search& search, std::int32_t cls, std::uint64_t key, int deleted,
                              int keyLength, std::span<const std::uint32_t> entries) const {
  const std::uint32_t check = checkOf(key, partBits_ + bucketBits_);
  for (const std::uint32_t e : entries) {
    if (entryCheck(e) == check) {
      const std::int32_t other = entryClass(e);
      collect(search, cls, other, classes_[static_cast<std::size_t>(other)].length, deleted,
              keyLength);
    }
  }
}

void SimilarNames::queryIndex(Search& search, std::int32_t cls, std::uint64_t key, int deleted,
                              int keyLength) const {
  for (std::span<const std::uint32_t> room : bucketEntries(bucketOf(key))) {
    queryRange(search, cls, key, deleted, keyLength, room);
  }
  auto [from, to] = laterKeys_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    collect(search, cls, it->second, classes_[static_cast<std::size_t>(it->second)].length, deleted,
            keyLength);
  }
}

std::int32_t SimilarNames::findClass(std::uint64_t low, std::uint64_t high,
                                     std::uint8_t length) const {
  auto same = [&](std::int32_t cls) {
    const Class& c = classes_[static_cast<std::size_t>(cls)];
    return c.length == length && c.low == low && c.high == high;
  };
  if (!linked_ || !indexed_) {
    // No index (yet): a pass over the classes, as of() makes.
    for (std::int32_t cls = 0; cls < static_cast<std::int32_t>(classes_.size()); ++cls) {
      if (same(cls)) return cls;
    }
    return -1;
  }
  const std::uint64_t key = keyOf(low, high, length);
  for (std::span<const std::uint32_t> room : bucketEntries(bucketOf(key))) {
    for (const std::uint32_t e : room) {
      if (entryCheck(e) == checkOf(key, partBits_ + bucketBits_) && same(entryClass(e)))
        return entryClass(e);
    }
  }
  auto [from, to] = laterKeys_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    if (same(it->second)) return it->second;
  }
  return -1;
}

namespace {

// The compared text of a 16-byte name field, and its length.
void foldField(const char (&name)[16], std::uint64_t& low, std::uint64_t& high,
               std::uint8_t& length) {
  // Each byte is written where the next kept one goes and kept by moving
  // on: no branch for the marks, which come and go at random.
  unsigned char bytes[MaxLength + 1] = {};
  int kept = 0;
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    bytes[kept] = Fold[byte];
    kept += ignored(byte) ? 0 : 1;
  }
  bytes[kept] = 0;  // a mark after the last kept byte
  std::memcpy(&low, bytes, 8);
  std::memcpy(&high, bytes + 8, 8);
  length = static_cast<std::uint8_t>(kept);
}

}  // namespace

void SimilarNames::addMember(std::int32_t cls, std::int32_t position) {
  const auto p = static_cast<std::size_t>(position);
  classOf_[p] = cls;
  nextMember_[p] = classes_[static_cast<std::size_t>(cls)].firstMember;
  classes_[static_cast<std::size_t>(cls)].firstMember = position;
}

void SimilarNames::removeMember(std::int32_t position) {
  const auto p = static_cast<std::size_t>(position);
  if (classOf_[p] < 0) return;
  std::int32_t* link = &classes_[static_cast<std::size_t>(classOf_[p])].firstMember;
  while (*link != position) link = &nextMember_[static_cast<std::size_t>(*link)];
  *link = nextMember_[p];
  classOf_[p] = -1;
  nextMember_[p] = 0;
}

// Gives each position the class of its compared text, through a scratch
// hash table of the texts met so far.
void SimilarNames::fileClasses(const NameTable& table, std::int32_t names) {
  // Each slot holds a class and, above it, the top of its text's key, so
  // that a probe compares texts only when the keys agree.
  std::vector<std::uint64_t> slots(std::bit_ceil(2u * static_cast<std::uint32_t>(names) + 2), 0);
  const std::size_t mask = slots.size() - 1;
  struct Folded {
    std::uint64_t low = 0, high = 0, key = 0;
    std::uint8_t length = 0;
  };
  // The names a few places ahead are folded and their slots fetched, so
  // that the wait for a slot overlaps the work on the names before it.
  constexpr std::int32_t Ahead = 8;
  std::array<Folded, Ahead> ahead;
  auto fold = [&](std::int32_t p) {
    Folded& f = ahead[static_cast<std::size_t>(p % Ahead)];
    foldField(table.get(p).name, f.low, f.high, f.length);
    f.key = scratchKeyOf(f.low, f.high, f.length);
    __builtin_prefetch(&slots[f.key & mask]);
  };
  for (std::int32_t p = names; p >= 1 && p > names - Ahead; --p) fold(p);
  // From the last position down, so that each class lists its names in
  // table order.
  for (std::int32_t p = names; p >= 1; --p) {
    const Folded f = ahead[static_cast<std::size_t>(p % Ahead)];
    if (p > Ahead) fold(p - Ahead);
    if (f.length == 0) continue;
    const std::uint64_t tag = f.key >> 32 << 32;
    std::size_t s = f.key & mask;
    for (std::uint64_t slot; (slot = slots[s]) != 0; s = (s + 1) & mask) {
      if ((slot & ~0xFFFFFFFFULL) != tag) continue;
      const Class& k = classes_[static_cast<std::size_t>((slot & 0xFFFFFFFF) - 1)];
      if (k.length == f.length && k.low == f.low && k.high == f.high) break;
    }
    if (slots[s] == 0) {
      slots[s] = tag | static_cast<std::uint64_t>(newClass(f.low, f.high, f.length) + 1);
    }
    addMember(static_cast<std::int32_t>((slots[s] & 0xFFFFFFFF) - 1), p);
  }
}

// Files every class under each of its keys. Each bucket has a room for
// the entries of each half of the classes, so that two threads with a
// half each can file at once, the entries of a room in class order. The
// rooms are sized from the number of keys expected in each, with a margin
// far beyond the spread of a good hash; if a room still overflows (names
// that share many keys), every room is counted exactly and the filing
// starts again.
void SimilarNames::sizeIndex() {
  std::size_t estimate = 0;
  for (const Class& c : classes_) {
    const int allowed = allowedDeletions(c.length);
    estimate += 1 + (allowed >= 1 ? c.length : 0) +
                (allowed >= 2 ? static_cast<std::size_t>(c.length * (c.length - 1) / 2) : 0);
  }
  // Names mostly long and all different could need far more room than the
  // run may take (65,535 of 16 letters: 9 million keys). Then the keys are
  // filed and paired in parts, chosen by their top bits, in the same room.
  constexpr std::size_t RoomForEach = 4 * 8 / 5;  // bytes an entry takes, with the rooms' margin
  partBits_ = 0;
  while (estimate * RoomForEach >> partBits_ > indexBudget_ && partBits_ < 8) ++partBits_;
  const std::size_t estimateOfPart = estimate >> partBits_;
  // Buckets of a few hundred entries: pairing one stays within the cache,
  // and a later lookup reads it whole.
  bucketBits_ = std::clamp(static_cast<int>(std::bit_width(estimateOfPart / 512)), 4, 22);
  const double expected = static_cast<double>(estimateOfPart) / 2 / static_cast<double>(buckets());
  room_ = static_cast<std::uint32_t>(expected + 6 * std::sqrt(expected) + 16);
}

void SimilarNames::fileKeys(std::size_t part) {
  part_ = part;
  if (!fileInRooms()) {
    room_ = largestRoomNeeded();
    const bool filed = fileInRooms();
    assert(filed);
    (void)filed;
  }
}

std::uint32_t SimilarNames::largestRoomNeeded() const {
  std::vector<std::uint32_t> count(2 * buckets(), 0);
  for (int half = 0; half < 2; ++half) {
    eachClassOfHalf(half, [&](std::int32_t c) {
      eachKey(c, [&](std::uint64_t key, int, int) {
        if (partOf(key) == part_) ++count[roomOf(half, bucketOf(key))];
      });
    });
  }
  return *std::max_element(count.begin(), count.end());
}

bool SimilarNames::fileInRooms() {
  filled_.assign(2 * buckets(), 0);
  // Not cleared: only the filled part of each room is ever read.
  entries_ = std::make_unique_for_overwrite<std::uint32_t[]>(2 * buckets() * room_);
  std::array<bool, 2> overflowed{};
  onTwoThreads([&](int half) {
    eachClassOfHalf(half, [&](std::int32_t c) {
      eachKey(c, [&](std::uint64_t key, int deleted, int) {
        if (partOf(key) != part_) return;
        const std::size_t room = roomOf(half, bucketOf(key));
        std::uint32_t& filled = filled_[room];
        if (filled == room_) {
          overflowed[static_cast<std::size_t>(half)] = true;
          return;
        }
        entries_[room * room_ + filled++] =
            entryOf(checkOf(key, partBits_ + bucketBits_), deleted, c);
      });
    });
  });
  return !overflowed[0] && !overflowed[1];
}

template <class Visit>
void SimilarNames::eachClassOfHalf(int half, Visit visit) const {
  const auto classes = static_cast<std::int32_t>(classes_.size());
  const std::int32_t middle = classes / 2;
  for (std::int32_t c = half == 0 ? 0 : middle; c < (half == 0 ? middle : classes); ++c) visit(c);
}

std::array<std::span<const std::uint32_t>, 2> SimilarNames::bucketEntries(
    std::size_t bucket) const {
  std::array<std::span<const std::uint32_t>, 2> both;
  for (int half = 0; half < 2; ++half) {
    const std::size_t room = roomOf(half, bucket);
    both[static_cast<std::size_t>(half)] = {entries_.get() + room * room_, filled_[room]};
  }
  return both;
}

// Every two classes that share a key which can justify their pair, as
// (later class << 16 | earlier class), a pair once for each such key: each
// bucket is paired on its own, through a small hash table of its keys
// that stays in the cache, two threads taking half the buckets each.
void SimilarNames::findCandidates(std::array<std::vector<std::uint32_t>, 2>& found) const {
  onTwoThreads([&](int half) {
    // The lengths of the classes, side by side for the cache.
    std::vector<std::uint8_t> lengths(classes_.size());
    for (std::size_t c = 0; c < classes_.size(); ++c) lengths[c] = classes_[c].length;
    // An open-addressing table of the keys met in the bucket: for each,
    // its check bits above the place of its latest entry plus one (0 for a
    // free slot), so that a probe reads nothing else. Each entry leads to
    // the one before it with the same key (0 for none). Only the slots
    // used are freed after each bucket, not the whole table.
    std::vector<std::uint64_t> latest(1024, 0);
    std::vector<std::uint32_t> before, used, met, again;
    std::vector<std::uint32_t>& pairs = found[static_cast<std::size_t>(half)];
    const std::size_t halfOfBuckets = buckets() / 2;
    for (std::size_t b = half == 0 ? 0 : halfOfBuckets; b < (half == 0 ? halfOfBuckets : buckets());
         ++b) {
      const auto rooms = bucketEntries(b);
      const std::size_t count = rooms[0].size() + rooms[1].size();
      if (count < 2) continue;
      if (latest.size() < 2 * count) latest.assign(std::bit_ceil(2 * count), 0);
      const std::size_t mask = latest.size() - 1;
      before.resize(count);
      met.resize(count);
      used.resize(count);
      again.resize(count);
      // First each entry is chained to the last with its key. Whether a
      // key was met before is a toss-up, so it is counted, not branched on:
      // the entries that were (again) are paired afterwards.
      std::uint32_t k = 0, slotsUsed = 0, metAgain = 0;
      for (std::span<const std::uint32_t> room : rooms) {
        for (const std::uint32_t e : room) {
          met[k] = e;
          const std::uint32_t check = entryCheck(e);
          std::size_t slot = check & mask;
          while (latest[slot] != 0 && latest[slot] >> 32 != check) slot = (slot + 1) & mask;
          const auto seen = static_cast<std::uint32_t>(latest[slot]);
          used[slotsUsed] = static_cast<std::uint32_t>(slot);
          slotsUsed += seen == 0 ? 1 : 0;
          again[metAgain] = k;
          metAgain += seen != 0 ? 1 : 0;
          before[k] = seen;
          latest[slot] = std::uint64_t{check} << 32 | ++k;
        }
      }
      for (std::uint32_t i = 0; i < slotsUsed; ++i) latest[used[i]] = 0;
      // The two rooms were taken one after the other, so the entries are
      // in class order: an entry's class is not earlier than those before.
      for (std::uint32_t i = 0; i < metAgain; ++i) {
        const std::uint32_t e = met[again[i]];
        const std::int32_t cls = entryClass(e);
        for (std::uint32_t o = before[again[i]]; o != 0; o = before[o - 1]) {
          const std::uint32_t other = met[o - 1];
          if (entryClass(other) != cls &&
              keyJustifies(lengths[static_cast<std::size_t>(cls)], entryDeleted(e),
                           lengths[static_cast<std::size_t>(entryClass(other))],
                           entryDeleted(other))) {
            pairs.push_back(static_cast<std::uint32_t>(cls) << 16 |
                            static_cast<std::uint32_t>(entryClass(other)));
          }
        }
      }
    }
  });
}

// The candidates grouped by their later class, each pair checked once
// with the rule; the similar ones kept as links to be made.
void SimilarNames::checkCandidates(std::array<std::vector<std::uint32_t>, 2>& found) {
  const std::size_t classes = classes_.size();
  // Each worker's candidates by a counting sort: while they are filed,
  // start[c + 1] is where class c's next candidate goes; after, its
  // candidates lie from start[c] to start[c + 1].
  struct ByClass {
    std::vector<std::uint32_t> start;
    std::vector<std::int32_t> earlier;
    std::span<const std::int32_t> of(std::size_t c) const {
      return {earlier.data() + start[c], start[c + 1] - start[c]};
    }
  };
  std::array<ByClass, 2> byClass;
  onTwoThreads([&](int half) {
    std::vector<std::uint32_t>& pairs = found[static_cast<std::size_t>(half)];
    ByClass& mine = byClass[static_cast<std::size_t>(half)];
    mine.start.assign(classes + 2, 0);
    for (std::uint32_t pair : pairs) ++mine.start[(pair >> 16) + 2];
    std::partial_sum(mine.start.begin(), mine.start.end(), mine.start.begin());
    mine.earlier.resize(pairs.size());
    for (std::uint32_t pair : pairs) {
      mine.earlier[mine.start[(pair >> 16) + 1]++] = static_cast<std::int32_t>(pair & 0xFFFF);
    }
    std::vector<std::uint32_t>().swap(pairs);
  });
  // The later classes have more candidates (every earlier class may be
  // one): the classes are split where half the candidates lie.
  auto before = [&](std::size_t c) { return byClass[0].start[c] + byClass[1].start[c]; };
  std::size_t middle = 0;
  while (middle < classes && 2 * std::size_t{before(middle)} < before(classes)) ++middle;
  std::array<Search, 2> searches;
  onTwoThreads([&](int half) {
    Search& search = searches[static_cast<std::size_t>(half)];
    search.seenBy.assign(classes, -1);
    for (std::size_t c = half == 0 ? 0 : middle; c < (half == 0 ? middle : classes); ++c) {
      for (const ByClass& some : byClass) settle(search, static_cast<std::int32_t>(c), some.of(c));
    }
  });
  for (Search& search : searches) {
    pairs_.insert(pairs_.end(), search.pairs.begin(), search.pairs.end());
  }
}

// The pairs found as links of each class, both ways, in one flat array.
void SimilarNames::buildLinks() {
  linkStart_.assign(classes_.size() + 1, 0);
  for (std::int32_t c : pairs_) ++linkStart_[static_cast<std::size_t>(c) + 1];
  std::partial_sum(linkStart_.begin(), linkStart_.end(), linkStart_.begin());
  links_.resize(pairs_.size());
  std::vector<std::uint32_t> next(linkStart_.begin(), linkStart_.end() - 1);
  for (std::size_t i = 0; i < pairs_.size(); i += 2) {
    const auto a = static_cast<std::size_t>(pairs_[i]), b = static_cast<std::size_t>(pairs_[i + 1]);
    links_[next[a]++] = pairs_[i + 1];
    links_[next[b]++] = pairs_[i];
  }
  std::vector<std::int32_t>().swap(pairs_);
}

void SimilarNames::build(const NameTable& table, std::int32_t names, Links links) {
  assert(names >= 0 && names <= 65535);  // the index holds a class in 16 bits
  const std::size_t budget = indexBudget_;
  *this = SimilarNames();
  indexBudget_ = budget;
  names_ = names;
  table_ = &table;
  if (links == Links::Now) linkAll();
}

void SimilarNames::fileAllClasses() {
  if (filed_) return;
  classOf_.assign(static_cast<std::size_t>(names_) + 1, -1);
  nextMember_.assign(static_cast<std::size_t>(names_) + 1, 0);
  fileClasses(*table_, names_);
  filed_ = true;
}

void SimilarNames::linkAll() {
  if (linked_) return;
  fileAllClasses();
  // The index holds a class in 16 bits: the classes are filed from the
  // table as it is now, at most one for each of its 65,535 names (renames
  // before now made none).
  assert(classes_.size() <= 0x10000);
  sizeIndex();
  std::array<std::vector<std::uint32_t>, 2> found;
  const std::size_t parts = std::size_t{1} << partBits_;
  for (std::size_t part = 0; part < parts; ++part) {
    fileKeys(part);
    findCandidates(found);
  }
  // An index in parts holds only the last part: it goes, and a name renamed
  // later is compared with every class instead.
  indexed_ = parts == 1;
  if (!indexed_) {
    entries_.reset();
    std::vector<std::uint32_t>().swap(filled_);
  }
  checkCandidates(found);
  buildLinks();
  linked_ = true;
}

template <class Visit>
void SimilarNames::eachLink(std::int32_t cls, Visit visit) const {
  const auto c = static_cast<std::size_t>(cls);
  if (c + 1 < linkStart_.size()) {
    for (std::uint32_t k = linkStart_[c]; k < linkStart_[c + 1]; ++k) visit(links_[k]);
  }
  // Most runs rename little: an empty map is not asked (a lookup hashes).
  if (laterLinks_.empty()) return;
  auto [from, to] = laterLinks_.equal_range(cls);
  for (auto it = from; it != to; ++it) visit(it->second);
}

// Before the classes are filed: the name's compared text against every
// other name's, straight from the table. About two milliseconds on the
// largest table, less than filing the classes would cost.
template <class Visit>
void SimilarNames::eachSimilarInTable(std::int32_t position, Visit visit) const {
  Class self;
  foldField(table_->get(position).name, self.low, self.high, self.length);
  if (self.length == 0) return;
  for (std::int32_t q = 1; q <= names_; ++q) {
    if (q == position) continue;
    Class other;
    foldField(table_->get(q).name, other.low, other.high, other.length);
    if (other.length == 0) continue;
    const bool same =
        other.length == self.length && other.low == self.low && other.high == self.high;
    if (same || textsSimilar(self, other)) visit(q);
  }
}

template <class Visit>
void SimilarNames::eachSimilar(std::int32_t position, Visit visit) const {
  if (position < 1 || position > names_) return;
  if (!filed_) {
    eachSimilarInTable(position, visit);
    return;
  }
  const std::int32_t cls = classOf_[static_cast<std::size_t>(position)];
  if (cls < 0) return;
  auto visitMembers = [&](std::int32_t c) {
    for (std::int32_t m = classes_[static_cast<std::size_t>(c)].firstMember; m != 0;
         m = nextMember_[static_cast<std::size_t>(m)]) {
      if (m != position) visit(m);
    }
  };
  visitMembers(cls);
  if (linked_) {
    eachLink(cls, visitMembers);
    return;
  }
  for (std::int32_t other = 0; other < static_cast<std::int32_t>(classes_.size()); ++other) {
    if (other != cls && classes_[static_cast<std::size_t>(other)].firstMember != 0 &&
        textsSimilar(cls, other)) {
      visitMembers(other);
    }
  }
}

std::span<const std::int32_t> SimilarNames::of(std::int32_t position) {
  // One name is found sooner in the table than the classes are filed (a
  // browser left at once asks for one); the next pays for them.
  if (asked_) fileAllClasses();
  asked_ = true;
  found_.clear();
  eachSimilar(position, [&](std::int32_t m) { found_.push_back(m); });
  std::sort(found_.begin(), found_.end());
  return found_;
}

void SimilarNames::rename(const NameTable& table, std::int32_t position) {
  if (position < 1 || position > names_) return;
  // Classes not filed yet are filed from the table as it then is.
  table_ = &table;
  if (!filed_) return;
  removeMember(position);
  std::uint64_t low = 0, high = 0;
  std::uint8_t length = 0;
  foldField(table.get(position).name, low, high, length);
  if (length == 0) return;
  std::int32_t cls = findClass(low, high, length);
  if (cls < 0) {
    cls = newClass(low, high, length);
    // Before linkAll() the new class is filed with all the others.
    if (linked_) linkNewClass(cls);
  }
  addMember(cls, position);
}

// Looks up a class made after the index was built and files it.
void SimilarNames::linkNewClass(std::int32_t cls) {
  Search search;
  search.seenBy.assign(classes_.size(), -1);
  if (indexed_) {
    eachKey(cls, [&](std::uint64_t key, int deleted, int keyLength) {
      queryIndex(search, cls, key, deleted, keyLength);
      laterKeys_.emplace(key, cls);
    });
  } else {
    for (std::int32_t other = 0; other < cls; ++other) search.candidates.push_back(other);
  }
  settle(search, cls, search.candidates);
  for (std::size_t i = 0; i < search.pairs.size(); i += 2) {
    laterLinks_.emplace(search.pairs[i], search.pairs[i + 1]);
    laterLinks_.emplace(search.pairs[i + 1], search.pairs[i]);
  }
}

std::vector<SimilarGroup> SimilarNames::groups(const NameTable& table) const {
  std::vector<std::int64_t> uses(static_cast<std::size_t>(names_) + 1, 0);
  for (std::int32_t p = 1; p <= names_; ++p) {
    uses[static_cast<std::size_t>(p)] = std::abs(std::int64_t{table.get(p).useCount});
  }
  // The more used first, and table order among equals.
  auto before = [&](std::int32_t a, std::int32_t b) {
    const std::int64_t ua = uses[static_cast<std::size_t>(a)],
                       ub = uses[static_cast<std::size_t>(b)];
    return ua != ub ? ua > ub : a < b;
  };
  std::vector<bool> taken(uses.size(), false);
  std::vector<std::int32_t> members;
  std::vector<SimilarGroup> groups;
  for (std::int32_t head : byUse(uses)) {
    if (taken[static_cast<std::size_t>(head)]) continue;
    taken[static_cast<std::size_t>(head)] = true;
    members.clear();
    eachSimilar(head, [&](std::int32_t q) {
      if (taken[static_cast<std::size_t>(q)]) return;
      taken[static_cast<std::size_t>(q)] = true;
      members.push_back(q);
    });
    if (members.empty()) continue;
    std::sort(members.begin(), members.end(), before);
    SimilarGroup& group = groups.emplace_back();
    group.positions.reserve(members.size() + 1);
    group.positions.push_back(head);
    group.positions.insert(group.positions.end(), members.begin(), members.end());
    for (std::int32_t p : group.positions) group.uses += uses[static_cast<std::size_t>(p)];
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const SimilarGroup& a, const SimilarGroup& b) { return a.uses > b.uses; });
  return groups;
}

std::size_t SimilarNames::memoryUsed() const {
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  return bytes(classes_) + bytes(classOf_) + bytes(nextMember_) + bytes(filled_) +
         (linked_ && indexed_ ? filled_.size() * room_ * sizeof entries_[0] : 0) +
         bytes(linkStart_) + bytes(links_);
}

}  // namespace talven
