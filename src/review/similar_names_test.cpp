#include "review/similar_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "review/review_test_util.h"

namespace talven {
namespace {

using testing::makeTable;
using testing::NameEntry;
using Positions = std::vector<std::int32_t>;

Positions list(std::span<const std::int32_t> span) {
  return {span.begin(), span.end()};
}

TEST(ComparedTextTest, DropsBlanksAndMarksAndFoldsBothCodePageCases) {
  const std::pair<const char*, const char*> cases[] = {
      {"De La Cruz      ", "delacruz"},
      {"O'Brien", "obrien"},
      {"Smith-Jones", "smithjones"},
      {"St. John", "stjohn"},
      {"[Unknown]", "[unknown]"},  // other signs stay and count
      // Ç É Ä Å Æ Ö Ü Ñ and their small letters (code page 437).
      {"\x80\x90\x8E\x8F\x92\x99\x9A\xA5", "\x87\x82\x84\x86\x91\x94\x81\xA4"},
      {"\x87\x82\x84\x86\x91\x94\x81\xA4", "\x87\x82\x84\x86\x91\x94\x81\xA4"},
      {"\xA0\xA2\x8A", "\xA0\xA2\x8A"},  // á ó è have no capital to fold
      {" - ' . ", ""},
  };
  for (auto [name, text] : cases) EXPECT_EQ(comparedText(name), text) << name;
}

TEST(AlignmentDistanceTest, CountsSwapsOnceAndCapsAtTheLimit) {
  struct Case {
    const char* a;
    const char* b;
    int limit;
    int distance;
  };
  const Case cases[] = {
      {"john", "john", 2, 0},
      {"jonh", "john", 2, 1},     // a swap of neighbours
      {"smith", "smyth", 2, 1},   // a substitution
      {"smith", "smiths", 2, 1},  // an insertion
      {"abcd", "badc", 2, 2},     // two swaps
      {"ca", "abc", 3, 3},        // the alignment form: no edit inside a swap
      {"kitten", "sitting", 5, 3},
      {"kitten", "sitting", 2, 3},  // capped at limit + 1
      {"ann", "annabelle", 2, 3},   // lengths alone exceed the limit
      {"", "ab", 2, 2},
      {"featherstonehaug", "fetherstonehaugh", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(alignmentDistance(c.a, c.b, c.limit), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(alignmentDistance(c.b, c.a, c.limit), c.distance) << c.b << " / " << c.a;
  }
}

// The textbook table, kept plain: the distance drops equal beginnings and
// endings before its table, which must change nothing.
int plainDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (i == 0 || j == 0) {
        d[i][j] = static_cast<int>(i + j);
        continue;
      }
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

TEST(AlignmentDistanceTest, AgreesWithThePlainTableOnShortTextsOfFewLetters) {
  std::mt19937 random(5);
  auto text = [&] {
    std::string t(random() % 9, ' ');
    for (char& c : t) c = "abc"[random() % 3];
    return t;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = text(), b = text();
    ASSERT_EQ(alignmentDistance(a, b, 16), plainDistance(a, b)) << a << " / " << b;
  }
}

struct SpellingCase {
  const char* a;
  const char* b;
  bool similar;
};

// The rules, by case. Lengths are those of the compared text.
const SpellingCase SpellingCases[] = {
    // Equal apart from case, blanks and marks: any length.
    {"SMITH", "Smith", true},
    {"Li", "LI", true},
    {"Jo", "J.O.", true},
    {"O'Brien", "OBrien", true},
    {"O Brien", "O'BRIEN", true},
    {"De La Cruz", "Delacruz", true},
    {"de la Cruz", "DELACRUZ", true},
    {"Smith-Jones", "Smith Jones", true},
    {"St. John", "StJohn", true},
    {"[unknown]", "[Unknown]", true},
    {"M\x9ALLER", "m\x81ller", true},  // MÜLLER / müller
    {"PE\xA5"
     "A",
     "Pe\xA4"
     "a",
     true},                                  // PEÑA / Peña, four letters but equal
    {"\x8FSTR\x99M", "\x86str\x94m", true},  // ÅSTRÖM / åström
    {"\x90MILE", "\x82mile", true},          // ÉMILE / émile
    {"\x80"
     "ELIK",
     "\x87"
     "elik",
     true},                        // ÇELIK / çelik
    {"\x92SIR", "\x91sir", true},  // ÆSIR / æsir
    {"\x8E"
     "del",
     "\x84"
     "del",
     true},  // Ädel / ädel
    // Distance 1 from five letters on.
    {"Smith", "Smyth", true},
    {"Smith", "Smiht", true},  // a swap
    {"Smith", "Smiths", true},
    {"Hansen", "Hanson", true},
    {"M\x81ller", "Muller", true},  // Müller / Muller: ü is a letter of its own
    {"Catherine", "Katherine", true},
    {"Willaim", "William", true},
    {"MacDonald", "McDonald", true},
    {"Jeffery", "Jeffrey", true},  // a swap
    // Eight letters against seven: the longer also reaches the shorter by
    // two deletions on each side (ohnson), a key the rule for seven letters
    // does not allow; the key of one deletion must still count.
    {"Johnston", "Johnson", true},
    // Distance 2 from eight letters on (both names).
    {"Katharine", "Catherine", true},
    {"Mcdonald", "Macdonal", true},
    {"Featherstonehaug", "Fetherstonehaugh", true},  // sixteen letters each
    {"Quarrington-Ashe", "QUARINGTONASH", true},     // 15 and 13 letters, distance 2
    {"Wolfeschlegelste", "Wolfeschlegelsta", true},
    // Four letters: a swap of neighbours only.
    {"Jonh", "John", true},
    {"Neil", "Niel", true},
    {"Mary", "Mark", false},  // another real name one letter away
    {"Jane", "June", false},
    {"Anne", "Annie", false},  // the shorter has four letters
    {"Jonh", "Johns", false},
    // Three letters or fewer: equal only.
    {"Ann", "Anne", false},
    {"Jon", "Jan", false},
    {"Ian", "Ina", false},
    {"Al", "Ali", false},
    // Too far for the length.
    {"Stephen", "Steven", false},  // distance 2, but only six and seven letters
    {"Johnson", "Jonsen", false},
    {"M\x81ller", "Mueller", false},  // Müller / Mueller: distance 2, six letters
    {"Smith", "Smithson", false},
    {"Brown", "Bowen", false},
    {"Catherine", "Kathleen", false},
    {"1st Cousin", "2nd Cousin", false},
    // Differing in digits alone: numbered placeholders.
    {"Person001", "Person002", false},
    {"Unknown1", "Unknown12", false},
    {"Child 10", "Child 01", false},              // a swap of digits
    {"Smith2", "Smyth2", true},                   // a letter differs
    {"Wife-1", "WIFE 1", true},                   // equal once folded
    {"Featherstonehaug", "Featherstone", false},  // distance 4
    // Nothing left to compare.
    {".", "-", false},
    {"", "", false},
};

TEST(SimilarSpellingsTest, FollowsTheRulesByLength) {
  for (const auto& c : SpellingCases) {
    EXPECT_EQ(similarSpellings(c.a, c.b), c.similar) << c.a << " / " << c.b;
    EXPECT_EQ(similarSpellings(c.b, c.a), c.similar) << c.b << " / " << c.a;
  }
}

// Every pair of the table of cases, filed together in one table: the index
// finds exactly the pairs the rules name, and no others.
TEST(SimilarNamesTest, FindsWhatTheRulesFindAcrossATable) {
  std::vector<NameEntry> entries;
  for (const auto& c : SpellingCases) {
    entries.push_back({c.a, 1});
    entries.push_back({c.b, 1});
  }
  const auto n = static_cast<std::int32_t>(entries.size());
  NameTable table = makeTable(entries);
  SimilarNames similar;
  similar.build(table, n);
  for (std::int32_t p = 1; p <= n; ++p) {
    Positions expected;
    for (std::int32_t q = 1; q <= n; ++q) {
      if (q != p && similarSpellings(entries[static_cast<std::size_t>(p - 1)].name,
                                     entries[static_cast<std::size_t>(q - 1)].name)) {
        expected.push_back(q);
      }
    }
    EXPECT_EQ(list(similar.of(p)), expected) << entries[static_cast<std::size_t>(p - 1)].name;
  }
  EXPECT_TRUE(similar.of(0).empty());
  EXPECT_TRUE(similar.of(n + 1).empty());
}

// Names made to lie close together: a few stems over four letters, each
// changed by up to three random edits (insert, delete, substitute, swap,
// capitals, marks), so that pairs at every distance and length occur.
std::vector<std::string> crowdedNames(std::mt19937& random, std::size_t count) {
  const std::string stems[] = {"abba", "nannab", "banana", "abbanbab", "nabanabbanab", "ab"};
  const std::string letters = "abnABN-' .";
  std::vector<std::string> names;
  while (names.size() < count) {
    std::string name = stems[random() % std::size(stems)];
    for (auto edits = random() % 4; edits > 0 && !name.empty(); --edits) {
      const std::size_t at = random() % name.size();
      const char letter = letters[random() % letters.size()];
      switch (random() % 4) {
        case 0:
          name.insert(at, 1, letter);
          break;
        case 1:
          name.erase(at, 1);
          break;
        case 2:
          name[at] = letter;
          break;
        default:
          if (at + 1 < name.size()) std::swap(name[at], name[at + 1]);
      }
    }
    if (name.size() > 16) name.resize(16);
    names.push_back(name);
  }
  return names;
}

// The positions other than p whose names the rule pairs with p's.
Positions byTheRule(const std::vector<std::string>& names, std::int32_t p) {
  Positions expected;
  for (std::int32_t q = 1; q <= static_cast<std::int32_t>(names.size()); ++q) {
    if (q != p && similarSpellings(names[static_cast<std::size_t>(p - 1)],
                                   names[static_cast<std::size_t>(q - 1)])) {
      expected.push_back(q);
    }
  }
  return expected;
}

void expectAsTheRulesSay(SimilarNames& similar, const std::vector<std::string>& names,
                         const std::string& when) {
  const auto n = static_cast<std::int32_t>(names.size());
  for (std::int32_t p = 1; p <= n; ++p) {
    ASSERT_EQ(list(similar.of(p)), byTheRule(names, p))
        << when << ": position " << p << " \"" << names[static_cast<std::size_t>(p - 1)] << "\"";
  }
}

// Checked against every pair, on names crowded enough that most share index
// entries with many others; then after renames, against the same rule on the
// renamed table (a rename to a text of an existing class, to a new one, to
// nothing, and back). The same with the links found at once, never (each
// answer from a pass over the classes), and halfway through the renames.
TEST(SimilarNamesTest, MatchesEveryPairOfACrowdedTableAndFollowsRenames) {
  struct Mode {
    const char* what;
    SimilarNames::Links links;
    std::size_t linkAllBefore;   // the rename before which linkAll() runs
    std::size_t indexBytes = 0;  // the index's limit, if not the usual
  };
  // A limit of a few kilobytes makes the index work in parts.
  const Mode modes[] = {{"linked at once", SimilarNames::Links::Now, 0},
                        {"never linked", SimilarNames::Links::WhenAsked, 99},
                        {"linked halfway", SimilarNames::Links::WhenAsked, 10},
                        {"linked at once in parts", SimilarNames::Links::Now, 0, 4000},
                        {"linked halfway in parts", SimilarNames::Links::WhenAsked, 10, 4000}};
  for (const Mode& mode : modes) {
    std::mt19937 random(11);
    std::vector<std::string> names = crowdedNames(random, 300);
    std::vector<NameEntry> entries;
    for (const auto& name : names) entries.push_back({name, 1});
    const auto n = static_cast<std::int32_t>(names.size());
    NameTable table = makeTable(entries);
    SimilarNames similar;
    if (mode.indexBytes != 0) similar.limitIndexMemory(mode.indexBytes);
    similar.build(table, n, mode.links);
    expectAsTheRulesSay(similar, names, std::string(mode.what) + ", built");
    const std::vector<std::string> fresh = crowdedNames(random, 20);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (i == mode.linkAllBefore) similar.linkAll();
      const auto p = static_cast<std::int32_t>(1 + random() % static_cast<std::uint32_t>(n));
      // Every fifth rename takes another name's text, one blanks the name.
      std::string text = i % 5 == 0 ? names[random() % names.size()] : fresh[i];
      if (i == 7) text = " - ";
      names[static_cast<std::size_t>(p - 1)] = text;
      NameRecord record = table.get(p);
      setName(record, text);
      table.put(p, record);
      similar.rename(table, p);
      expectAsTheRulesSay(
          similar, names,
          std::string(mode.what) + ", rename " + std::to_string(i) + " to \"" + text + "\"");
    }
  }
}

// A browser's first question, answered from the table itself before any
// class is filed: for every name of a crowded table, on a fresh build, and
// again after renames made before that question (which the table shows and
// no class yet).
TEST(SimilarNamesTest, TheFirstAnswerFromTheTableMatchesTheRule) {
  std::mt19937 random(5);
  std::vector<std::string> names = crowdedNames(random, 200);
  std::vector<NameEntry> entries;
  for (const auto& name : names) entries.push_back({name, 1});
  const auto n = static_cast<std::int32_t>(names.size());
  NameTable table = makeTable(entries);
  SimilarNames similar;
  for (std::int32_t p = 1; p <= n; ++p) {
    similar.build(table, n, SimilarNames::Links::WhenAsked);
    ASSERT_EQ(list(similar.of(p)), byTheRule(names, p)) << "built, position " << p;
  }
  const std::vector<std::string> fresh = crowdedNames(random, 10);
  for (std::int32_t p = 1; p <= n; ++p) {
    similar.build(table, n, SimilarNames::Links::WhenAsked);
    std::vector<std::string> renamed = names;
    NameTable changed = table;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      const auto at = static_cast<std::int32_t>(1 + (i * 37 + 5) % names.size());
      renamed[static_cast<std::size_t>(at - 1)] = i == 3 ? " - " : fresh[i];
      NameRecord record = changed.get(at);
      setName(record, renamed[static_cast<std::size_t>(at - 1)]);
      changed.put(at, record);
      similar.rename(changed, at);
    }
    ASSERT_EQ(list(similar.of(p)), byTheRule(renamed, p)) << "renamed, position " << p;
  }
}

// Every name of two changed letters before a common ending shares one
// index key (the ending) with every other: one bucket of the index holds
// far more entries than the spread of keys over buckets would give it,
// which the index must make room for. All pairs are similar, bar those
// told apart by the rule on a few longer and shorter names mixed in.
TEST(SimilarNamesTest, FindsEveryPairWhenManyNamesShareOneKey) {
  std::vector<std::string> names;
  for (char x = 'a'; x <= 'z'; ++x) {
    for (char y = 'a'; y <= 'z'; ++y) names.push_back(std::string{x, y} + "cdefgh");
  }
  for (const char* other : {"cdefgh", "xcdefgh", "abcdefghij", "Cdefghab", "zzcdefgi"}) {
    names.push_back(other);
  }
  // Whole, and in parts (where the crowded bucket falls in one part).
  for (const std::size_t indexBytes : {std::size_t{0}, std::size_t{20000}}) {
    std::vector<std::string> these = names;
    std::vector<NameEntry> entries;
    for (const auto& name : these) entries.push_back({name, 1});
    NameTable table = makeTable(entries);
    SimilarNames similar;
    if (indexBytes != 0) similar.limitIndexMemory(indexBytes);
    similar.build(table, static_cast<std::int32_t>(these.size()));
    const std::string how = indexBytes == 0 ? "whole" : "in parts";
    expectAsTheRulesSay(similar, these, how + ", built");
    // A later text is looked up in the crowded bucket too.
    these[0] = "qqcdefgh";
    NameRecord record = table.get(1);
    setName(record, these[0]);
    table.put(1, record);
    similar.rename(table, 1);
    expectAsTheRulesSay(similar, these, how + ", renamed");
  }
}

// The largest table, every name its own class, and renames to new texts
// before the links are found: the index, which numbers classes in 16 bits,
// must still find the links of the renamed names.
TEST(SimilarNamesTest, RenamesBeforeTheLinksOnAFullTableKeepTheIndexRight) {
  std::vector<std::string> names;
  for (int k = 0; k < 65535; ++k) {
    std::string name = "Zq";
    for (int n = k; name.size() < 6; n /= 26) name += static_cast<char>('a' + n % 26);
    names.push_back(name);
  }
  std::vector<NameEntry> entries;
  for (const auto& name : names) entries.push_back({name, 1});
  NameTable table = makeTable(entries);
  SimilarNames similar;
  similar.build(table, 65535, SimilarNames::Links::WhenAsked);
  // Each to a text like one other name.
  const std::pair<std::int32_t, const char*> renames[] = {{1, "Zqdaaab"}, {2, "Zqcaaaa"}};
  for (const auto& [position, text] : renames) {
    names[static_cast<std::size_t>(position - 1)] = text;
    NameRecord record = table.get(position);
    setName(record, text);
    table.put(position, record);
    similar.rename(table, position);
  }
  similar.linkAll();
  for (const std::int32_t p : {1, 2, 3, 40000, 65535}) {
    Positions expected;
    for (std::int32_t q = 1; q <= 65535; ++q) {
      if (q != p && similarSpellings(names[static_cast<std::size_t>(p - 1)],
                                     names[static_cast<std::size_t>(q - 1)])) {
        expected.push_back(q);
      }
    }
    EXPECT_EQ(list(similar.of(p)), expected) << names[static_cast<std::size_t>(p - 1)];
  }
}

TEST(SimilarNamesTest, RenameUpdatesTheNameAndThoseThatPointedToIt) {
  NameTable table = makeTable({{"Jonh", 1}, {"Smith", 4}, {"SMYTH", 2}, {"Thomas", 3}});
  SimilarNames similar;
  similar.build(table, 4);
  EXPECT_EQ(list(similar.of(2)), Positions({3}));
  EXPECT_EQ(list(similar.of(3)), Positions({2}));
  // Smith mistyped as Thomsa: Smyth loses it, Thomas gains it.
  NameRecord record = table.get(2);
  setName(record, "Thomsa");
  table.put(2, record);
  similar.rename(table, 2);
  EXPECT_EQ(list(similar.of(2)), Positions({4}));
  EXPECT_EQ(list(similar.of(3)), Positions());
  EXPECT_EQ(list(similar.of(4)), Positions({2}));
  // Jonh given the text of another class joins it.
  record = table.get(1);
  setName(record, "smyth");
  table.put(1, record);
  similar.rename(table, 1);
  EXPECT_EQ(list(similar.of(1)), Positions({3}));
  EXPECT_EQ(list(similar.of(3)), Positions({1}));
}

std::vector<std::string> namesOf(const NameTable& table, const SimilarGroup& group) {
  std::vector<std::string> names;
  for (std::int32_t p : group.positions) names.push_back(trimRight(nameField(table.get(p))));
  return names;
}

TEST(SimilarNamesTest, GroupsGatherAroundTheMostUsedWithoutFollowingChains) {
  NameTable table = makeTable({
      {"Hansen", 9},    // 1: heads a group
      {"Hanson", 3},    // 2: like Hansen and like Henson
      {"Henson", -2},   // 3: marked, counted by its size; unlike Hansen
      {"Mary", 50},     // 4: alone (Mark is a different name)
      {"Mark", 40},     // 5
      {"OBrien", 1},    // 6
      {"O'Brien", 20},  // 7
      {"O'BRIEN", 20},  // 8: as many as 7, so after it in table order
      {"Zed", 0},       // 9: alone
      {"Smith", 2},     // 10
      {"Smyth", 4},     // 11: more used, so first although later
  });
  SimilarNames similar;
  similar.build(table, 11);
  auto groups = similar.groups(table);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].uses, 41);
  EXPECT_EQ(namesOf(table, groups[0]), (std::vector<std::string>{"O'Brien", "O'BRIEN", "OBrien"}));
  // Henson is like Hanson, already taken by Hansen, and unlike Hansen:
  // alone, it makes no group.
  EXPECT_EQ(groups[1].uses, 12);
  EXPECT_EQ(namesOf(table, groups[1]), (std::vector<std::string>{"Hansen", "Hanson"}));
  EXPECT_EQ(groups[2].uses, 6);
  EXPECT_EQ(namesOf(table, groups[2]), (std::vector<std::string>{"Smyth", "Smith"}));

  // Hanson renamed away: neither Hansen nor Henson has a spelling left.
  NameRecord record = table.get(2);
  setName(record, "Zebedee");
  table.put(2, record);
  similar.rename(table, 2);
  groups = similar.groups(table);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(namesOf(table, groups[1]), (std::vector<std::string>{"Smyth", "Smith"}));
}

// Uses that differ above their lowest bits decide which name heads: the
// most used of a chain takes both ends, which are unlike each other.
TEST(SimilarNamesTest, LargeUsesChooseTheHead) {
  NameTable table = makeTable({
      {"Hansen", 2049},
      {"Hanson", 4096},
      {"Henson", 2050},
      {"Smith", 2147483647},
      {"Smyth", 0},
  });
  SimilarNames similar;
  similar.build(table, 5);
  const auto groups = similar.groups(table);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(namesOf(table, groups[0]), (std::vector<std::string>{"Smith", "Smyth"}));
  EXPECT_EQ(namesOf(table, groups[1]), (std::vector<std::string>{"Hanson", "Henson", "Hansen"}));
  EXPECT_EQ(groups[1].uses, 2049 + 4096 + 2050);
}

TEST(SimilarNamesTest, AnEmptyTableHasNoSuggestions) {
  NameTable table = makeTable({});
  SimilarNames similar;
  similar.build(table, 0);
  EXPECT_TRUE(similar.of(1).empty());
  EXPECT_TRUE(similar.groups(table).empty());
}

}  // namespace
}  // namespace talven
