#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tally/name_table.h"

namespace talven {

// The text by which two spellings are compared: the name without its
// blanks, hyphens, apostrophes and full stops, its letters in lower case
// (A-Z and the eight code page 437 pairs such as Ü/ü). Its length, the bytes
// left (letters and any other sign alike), is what the rules below call the
// length of a name: "De La Cruz" has 8, "O'Brien" 6.
std::string comparedText(std::string_view name);

// The Damerau-Levenshtein distance in its optimal string alignment form
// (an insertion, deletion, substitution or swap of two neighbouring bytes
// counts 1) of two texts of at most 16 bytes; any distance above limit is
// given as limit + 1.
int alignmentDistance(std::string_view a, std::string_view b, int limit);

// Whether two names are likely spellings of one name. With a and b their
// compared texts, both not empty, and "shorter" the length of the shorter:
//   - a equals b, whatever the length (SMITH / Smith, O'Brien / OBrien);
//   - shorter 4, and b is a with two neighbouring letters swapped (Jonh /
//     John): a swap keeps every letter and is the commonest slip in typing,
//     while any other change to a four-letter name mostly makes another
//     real one (Mary / Mark, Jane / June, Ann / Anne);
//   - shorter 5 to 7, distance 1 (Smith / Smyth, Jonson / Johnson);
//   - shorter 8 or more, distance 1 or 2 (Catherine / Katharine).
// Names of three letters or fewer pair only when equal. Texts that differ
// in digits alone never pair (Unknown1 / Unknown2, Person007 / Person70):
// numbered placeholders name different people.
bool similarSpellings(std::string_view a, std::string_view b);

// A most-used name and its other likely spellings, for a report: positions
// with the most-used first (table order among equals), and their total use.
// Counts marked negative (a name slated for replacement or deletion) add
// their size.
struct SimilarGroup {
  std::vector<std::int32_t> positions;
  std::int64_t uses = 0;
};

// The likely other spellings of every name in a table of up to 65,535
// names. Candidates come from a deletion index (each name is filed under
// the texts left by deleting up to as many bytes as its rule allows, so two
// names within that distance share an entry) and are then checked with the
// rule itself; no two names are compared unless they share an entry.
//
// Names with the same compared text form one class; the links between
// classes depend on their texts alone, so a rename only moves a name to
// another class and, for a text not seen before, makes a class and links it.
class SimilarNames {
 public:
  // When the classes and the links between them are found: at once, or at
  // the first linkAll(). Until then of() compares the name with every
  // class (or, the first time, with every name in the table): about a
  // millisecond on the largest table, enough for the name under the
  // highlight, and a browser that is only paged through never pays for
  // the index.
  enum class Links { Now, WhenAsked };

  // Positions 1..names of the table (names at most 65,535). The table is
  // read again, as it then is, by linkAll() and by of() before it; it must
  // outlive this.
  void build(const NameTable& table, std::int32_t names, Links links = Links::Now);
  // Finds the links of every class now, if build() left them for later:
  // before asking of() for many names in turn.
  void linkAll();
  // The other positions whose names are likely spellings of this one, in
  // table order; empty for a position outside 1..names. Valid until the next
  // call of any member. Before the links are found, the first answer comes
  // from a pass over the table; the second files the classes, which make
  // each answer after it quicker (a pass over the classes).
  std::span<const std::int32_t> of(std::int32_t position);
  // After the name at position has been given another text in the table:
  // its suggestions and those that pointed to it follow the new text. Costs
  // one name's index entries, not a rebuild (nothing before the links are
  // found).
  void rename(const NameTable& table, std::int32_t position);
  // Meant for after linkAll() (or build() with Links::Now): before it, each
  // name is compared with every other. Each name in at most one group: the most-used name not yet
  // in a group heads the next, with every name similar to it that no earlier group took; a head
  // left alone makes no group. Every member is thus a likely spelling of the first. Chains of links
  // are not followed: on a long list they join nearly everything (Hansen, Hanson, Henson, Benson,
  // Bensen...). The largest total use first; among equals, the more-used head first.
  std::vector<SimilarGroup> groups(const NameTable& table) const;

  // The bytes held by the index and links, for the benchmark's report.
  std::size_t memoryUsed() const;
  // The most the index may take while the links are found (12 MB unless
  // set): past it, the keys are filed and paired in parts, each in the
  // same room, and renames after linkAll() compare with every class.
  void limitIndexMemory(std::size_t bytes) { indexBudget_ = bytes; }

 private:
  // Names with one compared text.
  struct Class {
    std::uint64_t low = 0;  // bytes 0-7 of the compared text, zero-filled
    std::uint64_t high = 0;
    std::int32_t firstMember = 0;  // a position, 0 for none
    std::uint8_t length = 0;
  };
  template <class Visit>
  void eachKey(std::int32_t cls, Visit visit) const;
  std::int32_t newClass(std::uint64_t low, std::uint64_t high, std::uint8_t length);
  // What one worker keeps while it looks classes up: the candidates of the
  // class at hand, the pairs found (linked classes two by two), and for
  // each class the one last checked against it, so that a pair met under
  // several keys is checked once.
  struct Search {
    std::vector<std::int32_t> candidates;
    std::vector<std::int32_t> pairs;
    std::vector<std::int32_t> seenBy;
  };
  void collect(Search& search, std::int32_t cls, std::int32_t other, int otherLength, int deleted,
               int keyLength) const;
  void settle(Search& search, std::int32_t cls, std::span<const std::int32_t> candidates) const;
  void linkNewClass(std::int32_t cls);
  void queryRange(Search& search, std::int32_t cls, std::uint64_t key, int deleted, int keyLength,
                  std::span<const std::uint32_t> entries) const;
  void queryIndex(Search& search, std::int32_t cls, std::uint64_t key, int deleted,
                  int keyLength) const;
  std::int32_t findClass(std::uint64_t low, std::uint64_t high, std::uint8_t length) const;
  void fileClasses(const NameTable& table, std::int32_t names);
  void sizeIndex();
  void fileKeys(std::size_t part);
  bool fileInRooms();
  std::uint32_t largestRoomNeeded() const;
  template <class Visit>
  void eachClassOfHalf(int half, Visit visit) const;
  std::size_t buckets() const { return std::size_t{1} << bucketBits_; }
  // Bucket b's room for the entries of half h of the classes.
  std::size_t roomOf(int half, std::size_t bucket) const {
    return static_cast<std::size_t>(half) * buckets() + bucket;
  }
  // A bucket's entries, in its two rooms.
  std::array<std::span<const std::uint32_t>, 2> bucketEntries(std::size_t bucket) const;
  void findCandidates(std::array<std::vector<std::uint32_t>, 2>& found) const;
  void checkCandidates(std::array<std::vector<std::uint32_t>, 2>& found);
  // The top partBits_ bits of a key choose its part, the next bucketBits_
  // its bucket; the 14 after are kept in its entry (see checkOf).
  std::size_t partOf(std::uint64_t key) const {
    return partBits_ == 0 ? 0 : static_cast<std::size_t>(key >> (64 - partBits_));
  }
  std::size_t bucketOf(std::uint64_t key) const { return key << partBits_ >> (64 - bucketBits_); }
  void buildLinks();
  void addMember(std::int32_t cls, std::int32_t position);
  void removeMember(std::int32_t position);
  template <class Visit>
  void eachLink(std::int32_t cls, Visit visit) const;
  // visit(q) for each other position q whose name is similar to this one's.
  template <class Visit>
  void eachSimilar(std::int32_t position, Visit visit) const;
  bool textsSimilar(std::int32_t a, std::int32_t b) const;
  static bool textsSimilar(const Class& a, const Class& b);
  template <class Visit>
  void eachSimilarInTable(std::int32_t position, Visit visit) const;
  void fileAllClasses();

  std::int32_t names_ = 0;
  const NameTable* table_ = nullptr;
  bool filed_ = false;  // the classes are made
  bool asked_ = false;  // of() has answered once
  bool linked_ = false;
  std::vector<Class> classes_;
  std::vector<std::int32_t> classOf_;     // position -> class, -1 for an empty text
  std::vector<std::int32_t> nextMember_;  // position -> next of its class, 0 ends

  // The index of the classes of build(): entries (see entryOf) in buckets
  // chosen by the top bits of their key.
  std::size_t indexBudget_ = std::size_t{12} << 20;
  int partBits_ = 0;
  std::size_t part_ = 0;  // the part being filed
  bool indexed_ = false;  // the index of every key is kept after linkAll()
  int bucketBits_ = 0;
  std::uint32_t room_ = 0;                    // entries each room holds
  std::vector<std::uint32_t> filled_;         // by room (see roomOf): entries filed
  std::unique_ptr<std::uint32_t[]> entries_;  // room r's from r * room_
  // Keys and links of classes made by rename, few enough for a plain map.
  std::unordered_multimap<std::uint64_t, std::int32_t> laterKeys_;
  std::unordered_multimap<std::int32_t, std::int32_t> laterLinks_;

  std::vector<std::int32_t> pairs_;  // while building: linked classes two by two
  std::vector<std::uint32_t> linkStart_;
  std::vector<std::int32_t> links_;
  mutable std::vector<std::int32_t> found_;
};

}  // namespace talven
