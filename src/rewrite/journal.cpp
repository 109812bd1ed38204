/*
 * Keeps the journal that lets an interrupted commit or restore of the three database files be
 * finished or undone. writeJournal stores, for each base, fingerprints of its final and kept data
 * as text, flushes it, and removes it again on any failure. readJournal tells a missing, cut-off,
 * unreadable or ready journal apart. settleJournal labels each base's .DAT, .OLD and .NEW by
 * comparing their fingerprints with the journal, searches for the fewest renames and removals that
 * reach the goal, and plans all three bases before moving any. It then finishes with the change
 * list, a directory sync, the caller's callback and the journal's removal.
 */
#include "rewrite/journal.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace talven {

namespace {

// readJournal also takes any text that is a prefix of this heading as a journal cut off while
// being written.
constexpr std::string_view Heading = "TALVEN journal 1";
constexpr std::string_view EndLine = "end";

std::string journalPath(const std::string& dir) {
  return dir + std::string(JournalFileName);
}

std::string fileName(std::size_t f, std::string_view extension) {
  return std::string(DatabaseFileBases[f]) + std::string(extension);
}

const char* operationWord(JournalOperation operation) {
  return operation == JournalOperation::Commit ? "commit" : "restore";
}

// Heading, operation, an order line that readJournal checks only for its "order " prefix, one line
// per base, then "end": with three bases that is the seven lines readJournal requires.
std::string journalText(const Journal& journal) {
  std::string text(Heading);
  text += "\noperation ";
  text += operationWord(journal.operation);
  text += journal.operation == JournalOperation::Commit
              ? "\norder delete CHANGES.LST, then for NAME2, INDIV2, MARR2: delete .OLD, "
                "rename .DAT to .OLD, rename .NEW to .DAT\n"
              : "\norder for NAME2, INDIV2, MARR2: rename .DAT to .NEW, .OLD to .DAT, "
                ".NEW to .OLD\n";
  for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
    text += std::string(DatabaseFileBases[f]) + " final " + formatFingerprint(journal.final[f]) +
            " kept " + formatFingerprint(journal.kept[f]) + "\n";
  }
  text += std::string(EndLine) + "\n";
  return text;
}

// The line must be exactly five words: the f-th base name, "final", a fingerprint, "kept" and a
// fingerprint. A missing word fails the first check, and a sixth word makes the extra read
// succeed.
bool parseFileLine(const std::string& line, std::size_t f, Journal& journal) {
  std::istringstream words(line);
  std::string base, finalWord, finalPrint, keptWord, keptPrint, extra;
  words >> base >> finalWord >> finalPrint >> keptWord >> keptPrint;
  if (!words || (words >> extra) || base != DatabaseFileBases[f] || finalWord != "final" ||
      keptWord != "kept") {
    return false;
  }
  return parseFingerprint(finalPrint, journal.final[f]) &&
         parseFingerprint(keptPrint, journal.kept[f]);
}

// Where a file's data may be: the three names it can have.
enum Slot : std::size_t { Dat, Old, New, SlotCount };
// Indexed by Slot, so the order must stay .DAT, .OLD, .NEW.
constexpr std::string_view SlotExtension[SlotCount] = {".DAT", ".OLD", ".NEW"};

// What a slot holds, by content.
enum class Label : std::uint8_t { Empty, Final, Kept, Same, Other };
using Slots = std::array<Label, SlotCount>;

// For a removal only from is used; to stays 0.
struct Move {
  bool rename = false;  // else a removal of `from`
  std::size_t from = 0;
  std::size_t to = 0;
};

// Same marks a file whose final and kept fingerprints are equal, so it counts as both.
bool holdsFinal(Label l) {
  return l == Label::Final || l == Label::Same;
}
bool holdsKept(Label l) {
  return l == Label::Kept || l == Label::Same;
}

// The goal for one file, given what is there to begin with.
struct Goal {
  // operation and direction come from the journal and the caller; the other three fields describe
  // the slots at the start.
  JournalOperation operation;
  SettleDirection direction;
  bool finalExists;
  bool keptExists;
  int sameCopies;

  // Example, a commit going forward: .DAT must hold the final data; .OLD must hold the kept data
  // if any slot had it or two Same copies exist, and must be empty otherwise. Going back from a
  // commit, any .OLD but the final data may stay.
  bool reached(const Slots& s) const {
    if (s[New] != Label::Empty) return false;
    const bool forward = direction == SettleDirection::Forward;
    const bool commit = operation == JournalOperation::Commit;
    // The one copy of identical data goes to .DAT; a second to .OLD.
    const bool secondCopy = sameCopies >= 2;
    if (forward) {
      if (!holdsFinal(s[Dat])) return false;
      if (commit && s[Old] == Label::Other) return false;  // the commit deletes it
      bool oldWanted = keptExists || secondCopy;
      return oldWanted ? holdsKept(s[Old]) : s[Old] == Label::Empty;
    }
    if (!holdsKept(s[Dat])) return false;
    if (commit) return s[Old] != Label::Final;  // an earlier .OLD stays where it is
    bool oldWanted = finalExists || secondCopy;
    return oldWanted ? holdsFinal(s[Old]) : s[Old] == Label::Empty;
  }

  // Data that may be thrown away on the way: an earlier .OLD that the
  // commit would delete, the new data when going back from a commit, and a
  // duplicate copy of data held elsewhere.
  bool mayRemove(const Slots& s, std::size_t slot) const {
    Label l = s[slot];
    if (l == Label::Empty) return false;
    const bool commit = operation == JournalOperation::Commit;
    const bool forward = direction == SettleDirection::Forward;
    if (commit && forward && l == Label::Other) return true;
    if (commit && !forward && l == Label::Final) return true;
    int copies = static_cast<int>(std::count(s.begin(), s.end(), l));
    return copies > (l == Label::Same ? 2 : 1);
  }
};

// The shortest list of renames and removals from start to the goal, found
// by trying them all: there are 125 states at most.
std::optional<std::vector<Move>> plan(const Slots& start, const Goal& goal) {
  // cameFrom maps each state reached to the state before it and the move that led there; the start
  // maps to itself. It also marks states already queued, so none is visited twice.
  std::map<Slots, std::pair<Slots, Move>> cameFrom;
  std::deque<Slots> queue{start};
  cameFrom[start] = {start, {}};
  while (!queue.empty()) {
    Slots s = queue.front();
    queue.pop_front();
    // The search is breadth-first, so the first state that meets the goal is reached in the fewest
    // moves. Example, a commit going forward from Dat=Kept, Old=Other, New=Final: remove .OLD,
    // rename .DAT to .OLD, rename .NEW to .DAT.
    if (goal.reached(s)) {
      std::vector<Move> moves;
      for (Slots at = s; at != start; at = cameFrom[at].first) moves.push_back(cameFrom[at].second);
      std::reverse(moves.begin(), moves.end());
      return moves;
    }
    auto visit = [&](const Slots& next, Move move) {
      if (cameFrom.count(next) != 0) return;
      cameFrom[next] = {s, move};
      queue.push_back(next);
    };
    for (std::size_t from = 0; from < SlotCount; ++from) {
      if (s[from] == Label::Empty) continue;
      for (std::size_t to = 0; to < SlotCount; ++to) {
        // A rename only goes into an empty slot, so no move ever overwrites data.
        if (s[to] != Label::Empty) continue;
        Slots next = s;
        std::swap(next[from], next[to]);
        visit(next, {true, from, to});
      }
      // Removals are limited to what mayRemove allows; a single copy of Other is never removed
      // unless a forward commit is deleting an earlier .OLD.
      if (goal.mayRemove(s, from)) {
        Slots next = s;
        next[from] = Label::Empty;
        visit(next, {false, from, 0});
      }
    }
  }
  // No reachable state meets the goal, e.g. a forward restore with Dat=Other, Old=Kept, New=Final:
  // the Other copy cannot be removed and three kinds of data cannot fit in two slots.
  return std::nullopt;
}

struct FilePlan {
  std::vector<Move> moves;
};

// Holds references to the caller's dir, journal and callback, so it lives only inside one
// settleJournal call; report_ collects each action done and the problem that stopped the run.
class Settler {
 public:
  Settler(FileSystem& fs, const std::string& dir, const Journal& journal, SettleDirection direction,
          const std::function<bool(std::string&)>& beforeRemoval)
      : fs_(fs),
        dir_(dir),
        journal_(journal),
        direction_(direction),
        beforeRemoval_(beforeRemoval) {}

  // Any stop returns report_ with its problem set and the actions done so far; settled is set only
  // after the journal is gone.
  SettleReport run() {
    std::array<FilePlan, 3> plans;
    for (std::size_t f = 0; f < plans.size(); ++f) {
      if (!planFile(f, plans[f])) return report_;
    }
    // Every file has a way through before the first one moves.
    for (std::size_t f = 0; f < plans.size(); ++f) {
      if (!carryOut(f, plans[f])) return report_;
    }
    // The change list is deleted only when a commit is finished, as in the commit's own order.
    if (journal_.operation == JournalOperation::Commit && direction_ == SettleDirection::Forward &&
        !removeChangeList()) {
      return report_;
    }
    std::string error;
    // The directory sync makes the renames durable before the callback runs, and the journal goes
    // last, so an interruption before that leaves it for another run.
    if (!fs_.syncDirectory(dir_, error) || (beforeRemoval_ && !beforeRemoval_(error)) ||
        !removeJournal(fs_, dir_, error)) {
      report_.problem = error;
      return report_;
    }
    report_.settled = true;
    return report_;
  }

 private:
  std::string path(std::size_t f, std::size_t slot) const {
    return dir_ + fileName(f, SlotExtension[slot]);
  }

  // Returns false so callers can write return stop(...).
  bool stop(std::string problem) {
    report_.problem = std::move(problem);
    return false;
  }

  // A missing file is an empty slot; a directory or any other non-file stops the run. A file is
  // fingerprinted and compared with both journal fingerprints, and matching both gives Same.
  bool label(std::size_t f, std::size_t slot, Label& out) {
    const std::string name = fileName(f, SlotExtension[slot]);
    switch (fs_.entryKind(path(f, slot))) {
      case EntryKind::Missing:
        out = Label::Empty;
        return true;
      case EntryKind::File:
        break;
      case EntryKind::Directory:
        return stop(name + " is a directory; move it out of the way and try again.");
      case EntryKind::Other:
        return stop(name + " is not a regular file; move it out of the way and try again.");
    }
    FileFingerprint print;
    std::string error;
    if (!fingerprintFile(fs_, path(f, slot), print, error)) return stop(error);
    const FileFingerprint& final = journal_.final[f];
    const FileFingerprint& kept = journal_.kept[f];
    if (print == final && print == kept) {
      out = Label::Same;
    } else if (print == final) {
      out = Label::Final;
    } else if (print == kept) {
      out = Label::Kept;
    } else {
      out = Label::Other;
    }
    return true;
  }

  bool planFile(std::size_t f, FilePlan& filePlan) {
    Slots slots{};
    for (std::size_t slot = 0; slot < SlotCount; ++slot) {
      if (!label(f, slot, slots[slot])) return false;
    }
    auto has = [&](Label l) { return std::find(slots.begin(), slots.end(), l) != slots.end(); };
    Goal goal{journal_.operation, direction_, has(Label::Final), has(Label::Kept),
              static_cast<int>(std::count(slots.begin(), slots.end(), Label::Same))};
    const bool forward = direction_ == SettleDirection::Forward;
    const std::string base = DatabaseFileBases[f];
    // A Same copy counts as both the final and the kept data, so it alone is enough in either
    // direction.
    if (forward && !goal.finalExists && goal.sameCopies == 0) {
      return stop("No copy of the new " + base +
                  " data is left, so the change cannot be finished; use --back to put the "
                  "original files back.");
    }
    if (!forward && !goal.keptExists && goal.sameCopies == 0) {
      return stop("No copy of the original " + base + " data is left to put back.");
    }
    auto moves = plan(slots, goal);
    if (!moves) {
      return stop(base + ": the files " + base + ".DAT, .OLD and .NEW hold data the journal " +
                  "does not name, and nothing will be deleted on a guess; move the stranger " +
                  "out of the way and try again.");
    }
    filePlan.moves = std::move(*moves);
    return true;
  }

  // Each action is recorded only after it succeeds, so after a failure actions lists exactly what
  // was done.
  bool carryOut(std::size_t f, const FilePlan& filePlan) {
    for (const Move& move : filePlan.moves) {
      std::string error;
      const std::string from = fileName(f, SlotExtension[move.from]);
      if (move.rename) {
        const std::string to = fileName(f, SlotExtension[move.to]);
        if (!fs_.rename(path(f, move.from), path(f, move.to), error)) return stop(error);
        report_.actions.push_back("renamed " + from + " to " + to);
      } else {
        if (!fs_.remove(path(f, move.from), error)) return stop(error);
        report_.actions.push_back("deleted " + from);
      }
    }
    return true;
  }

  // Only a regular file is removed; a missing one, or an entry of another kind, is left alone and
  // not an error.
  bool removeChangeList() {
    const std::string changes = dir_ + "CHANGES.LST";
    if (fs_.entryKind(changes) != EntryKind::File) return true;
    std::string error;
    if (!fs_.remove(changes, error)) return stop(error);
    report_.actions.push_back("deleted CHANGES.LST");
    return true;
  }

  FileSystem& fs_;
  const std::string& dir_;
  const Journal& journal_;
  SettleDirection direction_;
  const std::function<bool(std::string&)>& beforeRemoval_;
  SettleReport report_;
};

}  // namespace

// Opens with truncation, writes from offset 0, syncs, closes and syncs the directory. error keeps
// the first failure, and the journal is then removed, ignoring that removal's own error.
bool writeJournal(FileSystem& fs, const std::string& dir, const Journal& journal,
                  std::string& error) {
  const std::string path = journalPath(dir);
  std::unique_ptr<File> file = fs.open(path, OpenMode::Truncate, error);
  if (!file) return false;
  const std::string text = journalText(journal);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  // The sync is skipped when the write fails.
  bool written = file->writeAt(0, bytes) && file->sync();
  if (!written) error = file->error();
  bool closed = file->close();
  if (written && !closed) error = file->error();
  // A journal that may not be on the disk promises nothing: it goes, and
  // nothing is moved.
  if (!written || !closed || !fs.syncDirectory(dir, error)) {
    std::string ignored;
    (void)fs.remove(path, ignored);
    return false;
  }
  return true;
}

// The whole journal is taken from one read of at most 4096 bytes.
JournalState readJournal(FileSystem& fs, const std::string& dir, Journal& journal,
                         std::string& error) {
  const std::string path = journalPath(dir);
  // Only a missing journal is Absent; one that exists but cannot be opened is Damaged.
  if (fs.entryKind(path) == EntryKind::Missing) return JournalState::Absent;
  std::unique_ptr<File> file = fs.open(path, OpenMode::Read, error);
  if (!file) return JournalState::Damaged;
  std::string text(4096, '\0');
  std::int64_t got = file->readAt(
      0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (got < 0) {
    error = file->error();
    return JournalState::Damaged;
  }
  closeAfterReading(*file);
  text.resize(static_cast<std::size_t>(got));
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  // The journal is written in one piece and flushed before anything moves:
  // a cut-off one means the process stopped before the first rename.
  const bool ended = !lines.empty() && lines.back() == EndLine && text.back() == '\n';
  if (!ended) {
    const std::string_view head =
        std::string_view(text).substr(0, std::min(text.size(), Heading.size()));
    if (Heading.starts_with(head)) return JournalState::Incomplete;
    error = path + " is not a journal this program can read";
    return JournalState::Damaged;
  }
  Journal parsed;
  // The order line's content beyond its prefix is not checked.
  if (lines.size() != 7 || lines[0] != Heading || !lines[2].starts_with("order ")) {
    error = path + " is not a journal this program can read";
    return JournalState::Damaged;
  }
  if (lines[1] == "operation commit") {
    parsed.operation = JournalOperation::Commit;
  } else if (lines[1] == "operation restore") {
    parsed.operation = JournalOperation::Restore;
  } else {
    error = path + " names an operation this program does not know";
    return JournalState::Damaged;
  }
  for (std::size_t f = 0; f < DatabaseFileBases.size(); ++f) {
    if (!parseFileLine(lines[3 + f], f, parsed)) {
      error = path + ": the line for " + DatabaseFileBases[f] + " is damaged";
      return JournalState::Damaged;
    }
  }
  // journal is assigned only on success, so on any other state the caller's copy is unchanged.
  journal = parsed;
  return JournalState::Ready;
}

// A journal already missing is not an error; the directory is synced either way so that the
// removal lasts.
bool removeJournal(FileSystem& fs, const std::string& dir, std::string& error) {
  const std::string path = journalPath(dir);
  if (fs.entryKind(path) != EntryKind::Missing && !fs.remove(path, error)) return false;
  return fs.syncDirectory(dir, error);
}

// beforeRemoval may be empty; when given, it runs after the directory sync and before the journal
// is removed, and a false return stops the run with its error as the problem.
SettleReport settleJournal(FileSystem& fs, const std::string& dir, const Journal& journal,
                           SettleDirection direction,
                           const std::function<bool(std::string& error)>& beforeRemoval) {
  Settler settler(fs, dir, journal, direction, beforeRemoval);
  return settler.run();
}

}  // namespace talven
