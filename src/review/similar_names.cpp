#include "review/similar_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

namespace talven {

namespace {

// A compared text of up to 16 bytes in one register, byte i at bits 8i, so
// that a deletion is two masks and a shift rather than a copy.
__extension__ typedef unsigned __int128 Word;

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

Word without(Word text, int i) {
  const Word below = (Word{1} << (8 * i)) - 1;
  return (text & below) | ((text >> 8) & ~below);
}

// The index key of a text of the given length; equal texts always give
// equal keys, and the rare unequal texts that share one are weeded out by
// the check that follows every lookup. The top bits choose the bucket, the
// low 12 are kept as a check, so both ends must be well mixed.
std::uint64_t keyOf(Word text, int length) {
  std::uint64_t h = static_cast<std::uint64_t>(text) * 0x9E3779B97F4A7C15ULL ^
                    static_cast<std::uint64_t>(text >> 64) * 0xC2B2AE3D27D4EB4FULL ^
                    static_cast<std::uint64_t>(length) * 0x165667B19E3779F9ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 29);
}

// An index entry: 12 bits of the key, the class's length less one and the
// class, so that a lookup can pass over most entries without visiting
// their classes.
std::uint32_t entryOf(std::uint64_t key, int length, std::int32_t cls) {
  return static_cast<std::uint32_t>(key & 0xFFF) << 20 |
         static_cast<std::uint32_t>(length - 1) << 16 | static_cast<std::uint32_t>(cls);
}

// The low 12 bits of a key, kept in its entries beside the class's length.
std::uint32_t checkOf(std::uint64_t key) {
  return static_cast<std::uint32_t>(key & 0xFFF);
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
template <class Visit>
void SimilarNames::eachKey(std::int32_t cls, Visit visit) const {
  const Class& t = classes_[static_cast<std::size_t>(cls)];
  const Word text = wordOf(t.low, t.high);
  const int length = t.length;
  const int allowed = allowedDeletions(length);
  visit(keyOf(text, length), 0, length);
  for (int i = 0; allowed >= 1 && i < length; ++i) {
    // Deleting either of two equal neighbours leaves the same text: file it once.
    if (i > 0 && byteAt(text, i) == byteAt(text, i - 1)) continue;
    const Word once = without(text, i);
    visit(keyOf(once, length - 1), 1, length - 1);
    for (int j = i + 1; allowed >= 2 && j < length; ++j) {
      if (j - 1 > i && byteAt(text, j) == byteAt(text, j - 1)) continue;
      visit(keyOf(without(once, j - 1), length - 2), 2, length - 2);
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
  const Class& ca = classes_[static_cast<std::size_t>(a)];
  const Class& cb = classes_[static_cast<std::size_t>(b)];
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
  if (onlyDigitsDiffer({mx, static_cast<std::size_t>(nx)}, {my, static_cast<std::size_t>(ny)})) {
    return false;
  }
  // What is left differs at both of its ends: one edit covers it only as a
  // single change, addition, removal or swap.
  const bool swap = nx == 2 && ny == 2 && mx[0] == my[1] && mx[1] == my[0];
  if (shorter == 4) return swap;
  if (swap || (nx <= 1 && ny <= 1)) return true;
  return shorter >= 8 &&
         withinTwo({mx, static_cast<std::size_t>(nx)}, {my, static_cast<std::size_t>(ny)});
}

// other shares a key of keyLength with cls, which deleted `deleted` bytes
// to reach it: a candidate, unless the shared key cannot justify the pair
// (another key of the same two may). Its class is fetched now, to be there
// when the candidates are settled.
void SimilarNames::collect(Search& search, std::int32_t cls, std::int32_t other, int otherLength,
                           int deleted, int keyLength) const {
  const int otherDeleted = otherLength - keyLength;
  const int allowed =
      allowedDeletions(std::min<int>(classes_[static_cast<std::size_t>(cls)].length, otherLength));
  if (deleted > allowed || otherDeleted < 0 || otherDeleted > allowed || other == cls) return;
  search.candidates.push_back(other);
  __builtin_prefetch(&classes_[static_cast<std::size_t>(other)]);
}

// Checks each candidate of cls once and keeps the similar ones as pairs.
void SimilarNames::settle(Search& search, std::int32_t cls) const {
  for (std::int32_t other : search.candidates) {
    std::int32_t& seenBy = search.seenBy[static_cast<std::size_t>(other)];
    if (seenBy == cls) continue;
    seenBy = cls;
    if (!textsSimilar(cls, other)) continue;
    search.pairs.push_back(cls);
    search.pairs.push_back(other);
  }
  search.candidates.clear();
}

void SimilarNames::queryRange(Search& search, std::int32_t cls, std::uint64_t key, int deleted,
                              int keyLength, std::uint32_t begin, std::uint32_t end) const {
  const std::uint32_t check = checkOf(key);
  for (std::uint32_t k = begin; k < end; ++k) {
    const std::uint32_t e = entries_[k];
    if (e >> 20 == check) {
      collect(search, cls, static_cast<std::int32_t>(e & 0xFFFF),
              static_cast<int>((e >> 16) & 15) + 1, deleted, keyLength);
    }
  }
}

void SimilarNames::queryIndex(Search& search, std::int32_t cls, std::uint64_t key, int deleted,
                              int keyLength) const {
  const std::size_t b = bucketOf(key);
  queryRange(search, cls, key, deleted, keyLength, bucketStart_[b], bucketStart_[b + 1]);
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
  if (!linked_) {
    // No index yet: a pass over the classes, as of() makes.
    for (std::int32_t cls = 0; cls < static_cast<std::int32_t>(classes_.size()); ++cls) {
      if (same(cls)) return cls;
    }
    return -1;
  }
  const std::uint64_t key = keyOf(wordOf(low, high), length);
  const std::size_t b = bucketOf(key);
  for (std::uint32_t k = bucketStart_[b]; k < bucketStart_[b + 1]; ++k) {
    const auto cls = static_cast<std::int32_t>(entries_[k] & 0xFFFF);
    if (entries_[k] >> 20 == checkOf(key) && same(cls)) return cls;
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
  unsigned char bytes[MaxLength] = {};
  length = 0;
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (!ignored(byte)) bytes[length++] = Fold[byte];
  }
  std::memcpy(&low, bytes, 8);
  std::memcpy(&high, bytes + 8, 8);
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
  std::vector<std::int32_t> slots(std::bit_ceil(2u * static_cast<std::uint32_t>(names) + 2), -1);
  const std::size_t mask = slots.size() - 1;
  // From the last position down, so that each class lists its names in
  // table order.
  for (std::int32_t p = names; p >= 1; --p) {
    std::uint64_t low = 0, high = 0;
    std::uint8_t length = 0;
    foldField(table.get(p).name, low, high, length);
    if (length == 0) continue;
    std::size_t s = keyOf(wordOf(low, high), length) & mask;
    for (std::int32_t c; (c = slots[s]) >= 0; s = (s + 1) & mask) {
      const Class& k = classes_[static_cast<std::size_t>(c)];
      if (k.length == length && k.low == low && k.high == high) break;
    }
    if (slots[s] < 0) slots[s] = newClass(low, high, length);
    addMember(slots[s], p);
  }
}

// Sizes the index and counts the keys of each bucket, so that the index
// is one flat array with each bucket's entries side by side.
void SimilarNames::countKeys() {
  std::size_t estimate = 0;
  for (const Class& c : classes_) {
    const int allowed = allowedDeletions(c.length);
    estimate += 1 + (allowed >= 1 ? c.length : 0) +
                (allowed >= 2 ? static_cast<std::size_t>(c.length * (c.length - 1) / 2) : 0);
  }
  bucketBits_ = std::clamp(static_cast<int>(std::bit_width(estimate / 16)), 4, 22);
  bucketStart_.assign((std::size_t{1} << bucketBits_) + 1, 0);
  for (std::int32_t c = 0; c < static_cast<std::int32_t>(classes_.size()); ++c) {
    eachKey(c, [&](std::uint64_t key, int, int) { ++bucketStart_[bucketOf(key) + 1]; });
  }
  std::partial_sum(bucketStart_.begin(), bucketStart_.end(), bucketStart_.begin());
  entries_.resize(bucketStart_.back());
}

// Files every class and, just before, looks up the classes filed before it:
// every pair is met once from its later class, or twice when the two share
// keys in both halves (buildLinks drops the second).
//
// The keys whose top bit is 0 go to the first half of the buckets, the
// others to the second, so two workers can file a half each, sharing
// nothing they write; without a second thread one does both in turn.
void SimilarNames::fileKeys() {
  // Each bucket's filled part, [begin, end) in one word so that a lookup
  // costs one fetch; entries go in from the end down.
  std::vector<std::uint64_t> filling(std::size_t{1} << bucketBits_);
  for (std::size_t b = 0; b < filling.size(); ++b) {
    filling[b] = std::uint64_t{bucketStart_[b + 1]} << 32 | bucketStart_[b + 1];
  }
  std::array<Search, 2> searches;
  for (Search& search : searches) search.seenBy.assign(classes_.size(), -1);
  bool firstDone = false, secondDone = false;
  try {
    std::jthread second([&] {
      fileHalf(1, searches[1], filling);
      secondDone = true;
    });
    fileHalf(0, searches[0], filling);
    firstDone = true;
  } catch (const std::system_error&) {
    // No second thread to be had (the only system_error here): this one
    // does both halves.
  }
  if (!firstDone) fileHalf(0, searches[0], filling);
  if (!secondDone) fileHalf(1, searches[1], filling);
  for (Search& search : searches) {
    pairs_.insert(pairs_.end(), search.pairs.begin(), search.pairs.end());
  }
}

void SimilarNames::fileHalf(int half, Search& search, std::vector<std::uint64_t>& filling) {
  // The lookups are scattered over the whole index, and waiting for each
  // in turn would be most of the time this takes. So the work runs as a
  // pipeline two classes deep: the keys of class c + 2 are made and their
  // buckets' spans fetched, the entries of the buckets of class c + 1
  // fetched, and only then are the keys of class c looked up and filed.
  struct Pending {
    std::uint64_t key;
    int deleted, keyLength;
  };
  struct Keys {
    std::array<Pending, 1 + MaxLength + MaxLength*(MaxLength - 1) / 2> of;
    std::size_t count = 0;
  };
  std::array<Keys, 3> ring;
  const auto classes = static_cast<std::int32_t>(classes_.size());
  const auto mine = static_cast<std::uint64_t>(half);
  auto makeKeys = [&](std::int32_t c) {
    Keys& keys = ring[static_cast<std::size_t>(c) % 3];
    keys.count = 0;
    if (c >= classes) return;
    eachKey(c, [&](std::uint64_t key, int deleted, int keyLength) {
      // Written always and kept when it is this half's: no branch to guess.
      keys.of[keys.count] = {key, deleted, keyLength};
      keys.count += (key >> 63) == mine;
    });
    for (std::size_t i = 0; i < keys.count; ++i) {
      __builtin_prefetch(&filling[bucketOf(keys.of[i].key)]);
    }
  };
  auto fetchEntries = [&](std::int32_t c) {
    const Keys& keys = ring[static_cast<std::size_t>(c) % 3];
    for (std::size_t i = 0; i < keys.count; ++i) {
      __builtin_prefetch(&entries_[static_cast<std::uint32_t>(filling[bucketOf(keys.of[i].key)])]);
    }
  };
  makeKeys(0);
  makeKeys(1);
  fetchEntries(0);
  for (std::int32_t c = 0; c < classes; ++c) {
    makeKeys(c + 2);
    fetchEntries(c + 1);
    const Keys& keys = ring[static_cast<std::size_t>(c) % 3];
    for (std::size_t i = 0; i < keys.count; ++i) {
      const Pending& k = keys.of[i];
      std::uint64_t& span = filling[bucketOf(k.key)];
      auto begin = static_cast<std::uint32_t>(span);
      queryRange(search, c, k.key, k.deleted, k.keyLength, begin,
                 static_cast<std::uint32_t>(span >> 32));
      entries_[--begin] = entryOf(k.key, k.keyLength + k.deleted, c);
      span = (span & 0xFFFFFFFF00000000ULL) | begin;
    }
    settle(search, c);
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
  // A pair found in both halves is linked twice: each class's links are
  // few, sorted and shortened in place.
  std::uint32_t kept = 0;
  for (std::size_t c = 0; c + 1 < linkStart_.size(); ++c) {
    const auto from = links_.begin() + linkStart_[c], to = links_.begin() + linkStart_[c + 1];
    std::sort(from, to);
    const auto unique = std::unique(from, to);
    linkStart_[c] = kept;
    kept =
        static_cast<std::uint32_t>(std::copy(from, unique, links_.begin() + kept) - links_.begin());
  }
  linkStart_.back() = kept;
  links_.resize(kept);
  links_.shrink_to_fit();
}

void SimilarNames::build(const NameTable& table, std::int32_t names, Links links) {
  assert(names >= 0 && names <= 65535);  // the index holds a class in 16 bits
  *this = SimilarNames();
  names_ = names;
  classOf_.assign(static_cast<std::size_t>(names) + 1, -1);
  nextMember_.assign(static_cast<std::size_t>(names) + 1, 0);
  fileClasses(table, names);
  if (links == Links::Now) linkAll();
}

void SimilarNames::linkAll() {
  if (linked_) return;
  countKeys();
  fileKeys();
  buildLinks();
  linked_ = true;
}

template <class Visit>
void SimilarNames::eachLink(std::int32_t cls, Visit visit) const {
  const auto c = static_cast<std::size_t>(cls);
  if (c + 1 < linkStart_.size()) {
    for (std::uint32_t k = linkStart_[c]; k < linkStart_[c + 1]; ++k) visit(links_[k]);
  }
  auto [from, to] = laterLinks_.equal_range(cls);
  for (auto it = from; it != to; ++it) visit(it->second);
}

std::span<const std::int32_t> SimilarNames::of(std::int32_t position) const {
  found_.clear();
  if (position < 1 || position > names_) return {};
  const std::int32_t cls = classOf_[static_cast<std::size_t>(position)];
  if (cls < 0) return {};
  auto addMembers = [&](std::int32_t c) {
    for (std::int32_t m = classes_[static_cast<std::size_t>(c)].firstMember; m != 0;
         m = nextMember_[static_cast<std::size_t>(m)]) {
      if (m != position) found_.push_back(m);
    }
  };
  addMembers(cls);
  if (linked_) {
    eachLink(cls, addMembers);
  } else {
    for (std::int32_t other = 0; other < static_cast<std::int32_t>(classes_.size()); ++other) {
      if (other != cls && classes_[static_cast<std::size_t>(other)].firstMember != 0 &&
          textsSimilar(cls, other)) {
        addMembers(other);
      }
    }
  }
  std::sort(found_.begin(), found_.end());
  return found_;
}

void SimilarNames::rename(const NameTable& table, std::int32_t position) {
  if (position < 1 || position > names_) return;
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
  eachKey(cls, [&](std::uint64_t key, int deleted, int keyLength) {
    queryIndex(search, cls, key, deleted, keyLength);
    laterKeys_.emplace(key, cls);
  });
  settle(search, cls);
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
  const std::vector<std::int32_t> order = byUse(uses);
  auto moreUsed = [&](std::int32_t a, std::int32_t b) {
    return uses[static_cast<std::size_t>(a)] > uses[static_cast<std::size_t>(b)];
  };
  std::vector<bool> taken(uses.size(), false);
  std::vector<SimilarGroup> groups;
  for (std::int32_t head : order) {
    if (taken[static_cast<std::size_t>(head)]) continue;
    taken[static_cast<std::size_t>(head)] = true;
    SimilarGroup group{{head}, uses[static_cast<std::size_t>(head)]};
    for (std::int32_t q : of(head)) {
      if (taken[static_cast<std::size_t>(q)]) continue;
      taken[static_cast<std::size_t>(q)] = true;
      group.positions.push_back(q);
      group.uses += uses[static_cast<std::size_t>(q)];
    }
    if (group.positions.size() < 2) continue;
    std::stable_sort(group.positions.begin() + 1, group.positions.end(), moreUsed);
    groups.push_back(std::move(group));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const SimilarGroup& a, const SimilarGroup& b) { return a.uses > b.uses; });
  return groups;
}

std::size_t SimilarNames::memoryUsed() const {
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  return bytes(classes_) + bytes(classOf_) + bytes(nextMember_) + bytes(bucketStart_) +
         bytes(entries_) + bytes(linkStart_) + bytes(links_);
}

}  // namespace talven
