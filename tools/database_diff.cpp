/*
 * Loads the .OLD and .DAT sets and refuses unless both load with no problems and hold equal
 * numbers of individuals and marriages. It then walks the two sets record by record. Each
 * name-number field of a live record becomes the name text it referred to in each set, and pairs
 * whose texts differ are counted in a map keyed by (was, now). The counts are printed highest
 * first. The old name texts are then split into those whose exact spelling is gone and those that
 * survive only with different ASCII letter case. Bytes are turned from CP437 into UTF-8 only for
 * printing.
 */
#include "database_diff.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database_image.h"
#include "platform/ascii_case.h"
#include "platform/cp437.h"

namespace talven::db {

namespace {

// Stands for a field whose number is 0 or beyond the set's names, so a reference that appears or
// vanishes still forms a pair.
constexpr const char* NoName = "(no name)";

// Every byte goes through the CP437 table into UTF-8 for output; the comparisons elsewhere use the
// raw bytes, not this result.
std::string shown(std::string_view text) {
  std::string utf8;
  for (char c : text) utf8 += cp437::utf8(static_cast<std::uint8_t>(c));
  return utf8;
}

// The name texts of a set, by number; numbers beyond them name nothing.
std::vector<std::string> nameTexts(const DatabaseImage& image) {
  // Entry 0 is a blank placeholder so that index k holds name number k, which is record k-1 of the
  // file; textOf never returns it.
  std::vector<std::string> texts{""};
  for (const auto& record : image.names.records) texts.push_back(decodeName(record).text);
  return texts;
}

// Null for 0 and for numbers past the last name; e.g. with 3 names texts has size 4, so number 4
// gives null.
const std::string* textOf(const std::vector<std::string>& texts, std::uint16_t number) {
  if (number == 0 || number >= texts.size()) return nullptr;
  return &texts[number];
}

// Each content problem is printed on err, and any problem makes the set count as not loaded, so
// the caller returns 2 just as for a missing file.
bool loadSet(FileSystem& fs, std::string_view dir, const char* extension, DatabaseImage& image,
             std::ostream& err) {
  std::string error;
  if (!loadDatabase(fs, dir, image, error, extension)) {
    err << "talven-db: cannot compare: " << error << '\n';
    return false;
  }
  for (const std::string& problem : image.problems) {
    err << "talven-db: cannot compare: the " << extension << " set is damaged: " << problem << '\n';
  }
  return image.problems.empty();
}

using Pairs = std::map<std::pair<std::string, std::string>, long>;

// Walks record i of both sets in step and relies on the caller's check that the counts match. Only
// the before record's status decides liveness, so a record deleted only in the after set is still
// compared. A field counts when exactly one side names something, or both do with different texts.
// Equal texts under different numbers do not count, so renumbering alone adds nothing.
template <std::size_t Length, std::size_t Fields>
void comparePairs(const FileImage<Length>& before, const FileImage<Length>& after,
                  const std::array<std::size_t, Fields>& fields, std::size_t status,
                  const std::vector<std::string>& oldNames,
                  const std::vector<std::string>& newNames, Pairs& pairs) {
  for (std::size_t i = 0; i < before.records.size(); ++i) {
    if (before.records[i][status] == 'D') continue;
    for (std::size_t offset : fields) {
      const std::string* was = textOf(oldNames, readNumber(before.records[i], offset));
      const std::string* now = textOf(newNames, readNumber(after.records[i], offset));
      if (was == nullptr && now == nullptr) continue;
      if (was != nullptr && now != nullptr && *was == *now) continue;
      ++pairs[{was != nullptr ? shown(*was) : NoName, now != nullptr ? shown(*now) : NoName}];
    }
  }
}

}  // namespace

int diffDatabase(FileSystem& fs, std::string_view dir, std::ostream& out, std::ostream& err) {
  DatabaseImage before, after;
  // Short-circuits: when .OLD fails, .DAT is not loaded at all; either failure gives status 2.
  if (!loadSet(fs, dir, ".OLD", before, err) || !loadSet(fs, dir, ".DAT", after, err)) return 2;
  if (before.individuals.records.size() != after.individuals.records.size() ||
      before.marriages.records.size() != after.marriages.records.size()) {
    err << "talven-db: the .OLD and .DAT sets do not hold the same individuals and marriages ("
        << before.individuals.records.size() << " and " << after.individuals.records.size()
        << " individuals, " << before.marriages.records.size() << " and "
        << after.marriages.records.size()
        << " marriages): they are not a database before and after one rewrite.\n";
    return 1;
  }
  const std::vector<std::string> oldNames = nameTexts(before), newNames = nameTexts(after);
  Pairs pairs;
  comparePairs(before.individuals, after.individuals, IndividualNameFields, IndividualStatus,
               oldNames, newNames, pairs);
  comparePairs(before.marriages, after.marriages, MarriageNameFields, MarriageStatus, oldNames,
               newNames, pairs);

  // Copied out of the map, which is ordered by (was, now), so the stable sort by descending count
  // keeps that order among equal counts.
  std::vector<std::pair<std::pair<std::string, std::string>, long>> sorted(pairs.begin(),
                                                                           pairs.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  out << "References that name another name now:\n";
  if (sorted.empty()) out << "  none\n";
  for (const auto& [pair, count] : sorted) {
    out << "  " << pair.first << " -> " << pair.second << ": " << count
        << (count == 1 ? " reference\n" : " references\n");
  }

  // Starts at index 1 so the blank placeholder is never taken for a kept name.
  const std::set<std::string> kept(newNames.begin() + 1, newNames.end());
  std::map<std::string, std::string> byFolded;
  // Walking from the highest number down lets the lowest-numbered spelling overwrite the rest, so
  // each folded key maps to the first new name with that folding.
  for (std::size_t k = newNames.size(); k-- > 1;) byFolded[asciiLower(newNames[k])] = newNames[k];
  std::vector<std::string> gone, respelled;
  std::set<std::string> seen;
  for (std::size_t k = 1; k < oldNames.size(); ++k) {
    const std::string& name = oldNames[k];
    // An old text that still exists exactly is neither gone nor respelled; seen keeps a text
    // repeated under several numbers from being listed twice.
    if (kept.count(name) != 0 || !seen.insert(name).second) continue;
    auto same = byFolded.find(asciiLower(name));
    // A new name differing only in ASCII case makes this a respelling, e.g. SMITH -> Smith;
    // otherwise the name is gone.
    if (same != byFolded.end()) {
      respelled.push_back(shown(name) + " -> " + shown(same->second));
    } else {
      gone.push_back(shown(name));
    }
  }
  out << "Names gone:\n";
  if (gone.empty()) out << "  none\n";
  for (const std::string& name : gone) out << "  " << name << '\n';
  out << "Spelling changed:\n";
  if (respelled.empty()) out << "  none\n";
  for (const std::string& line : respelled) out << "  " << line << '\n';
  return 0;
}

}  // namespace talven::db
