/*
 * Checks a loaded database and prints each problem found as a line. It checks that name tree links
 * are in range, that every name is reached exactly once in an in-order walk from name 1, and that
 * the walk yields names in compareNames order. It also checks that name 1 is the root "NAME" and
 * that live individual and marriage records name no number above the header's name count.
 * checkDatabase appends to image.problems, which may already hold the loader's findings. It then
 * returns CheckUnreadable, CheckProblems, or CheckSound with a summary that includes the tree
 * depth.
 */
#include "database_check.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "database_image.h"

namespace talven::db {

namespace {

// The name tree as the checker walks it: index k holds name k.
struct Tree {
  // Index 0 holds an empty entry so that name k sits at [k], and link 0 stands for no child.
  std::vector<NameEntry> names;  // [0] unused
  std::vector<std::string>& problems;
};

std::string nameLabel(const Tree& tree, std::size_t number) {
  return "name " + std::to_string(number) + " \"" + printable(tree.names[number].text) + "\"";
}

void checkLinks(Tree& tree) {
  for (std::size_t k = 1; k < tree.names.size(); ++k) {
    for (auto [side, link] :
         {std::pair{"left", tree.names[k].left}, {"right", tree.names[k].right}}) {
      // A link equal to size is one past the last name: with 300 names the size is 301, so link
      // 301 is reported.
      if (link >= tree.names.size()) {
        tree.problems.push_back(nameLabel(tree, k) + " has a " + side + " link " +
                                std::to_string(link) + ", above the " +
                                std::to_string(tree.names.size() - 1) + " names present.");
      }
    }
  }
}

std::uint16_t child(const Tree& tree, std::uint16_t link) {
  // Out-of-range links, already reported by checkLinks, count as no child, so the walk never
  // indexes past the names.
  return link < tree.names.size() ? link : 0;
}

// An in-order walk from name 1 with its own stack, so a degenerate tree of
// 65,535 names cannot overflow the call stack. A name met a second time
// means a cycle or a shared subtree; its subtree is not entered again.
std::size_t walkInOrder(Tree& tree, std::vector<std::uint16_t>& order) {
  std::vector<bool> seen(tree.names.size(), false);
  std::vector<std::pair<std::uint16_t, std::size_t>> stack;  // name, its depth
  std::size_t depth = 0;
  // Pushes k and its chain of left children, each one level deeper than the last. It stops before
  // pushing a name already seen.
  auto descend = [&](std::uint16_t k, std::size_t level) {
    while (k != 0) {
      if (seen[k]) {
        tree.problems.push_back(nameLabel(tree, k) +
                                " is reached twice (a cycle or a shared branch).");
        return;
      }
      seen[k] = true;
      stack.emplace_back(k, level);
      depth = std::max(depth, level);
      k = child(tree, tree.names[k].left);
      ++level;
    }
  };
  descend(tree.names.size() > 1 ? 1 : 0, 1);
  while (!stack.empty()) {
    // The popped name is the next in order; its right subtree is then descended one level below
    // it.
    auto [k, level] = stack.back();
    stack.pop_back();
    order.push_back(k);
    descend(child(tree, tree.names[k].right), level + 1);
  }
  // This also reports names cut off behind a repeated name.
  for (std::size_t k = 1; k < seen.size(); ++k) {
    if (!seen[k]) tree.problems.push_back(nameLabel(tree, k) + " is not reached from name 1.");
  }
  return depth;
}

void checkOrder(Tree& tree, const std::vector<std::uint16_t>& order) {
  for (std::size_t i = 1; i < order.size(); ++i) {
    // Only neighbours are compared; equal names side by side pass.
    if (compareNames(tree.names[order[i - 1]].text, tree.names[order[i]].text) > 0) {
      tree.problems.push_back(nameLabel(tree, order[i]) + " follows " +
                              nameLabel(tree, order[i - 1]) + " out of order.");
    }
  }
}

// text is a copy, so trimming its trailing blanks leaves the record untouched.
bool isRootName(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.size() == 4 && compareNames(text, "NAME") == 0;
}

template <std::size_t Length, std::size_t Fields>
void checkNumbers(const FileImage<Length>& image, const std::array<std::size_t, Fields>& fields,
                  std::size_t status, const char* item, std::int64_t names,
                  std::vector<std::string>& problems) {
  // Only the items the header counts are part of the database; records
  // behind them are reported by the count check and otherwise left alone.
  const std::size_t items = std::min(
      image.records.size(), static_cast<std::size_t>(std::max<std::int64_t>(image.count, 0)));
  for (std::size_t i = 0; i < items; ++i) {
    // Only 'D' is skipped, so records marked 'd' are checked.
    if (image.records[i][status] == 'D') continue;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      std::uint16_t number = readNumber(image.records[i], fields[f]);
      if (number > names) {
        problems.push_back(std::string(item) + " " + std::to_string(i + 1) + " field " +
                           std::to_string(f + 1) + " (offset " + std::to_string(fields[f]) +
                           ") refers to name " + std::to_string(number) + ", above " +
                           std::to_string(names) + ".");
      }
    }
  }
}

std::size_t checkTree(const DatabaseImage& image, std::vector<std::string>& problems) {
  // Records are decoded in file order from index 1, so their number may differ from the header's
  // count.
  Tree tree{{NameEntry{}}, problems};
  for (const auto& record : image.names.records) tree.names.push_back(decodeName(record));
  if (image.names.count > static_cast<std::int64_t>(MaxNames)) {
    problems.push_back("NAME2.DAT announces " + std::to_string(image.names.count) +
                       " names, more than 65535.");
  }
  // With no name records, the depth is 0 and nothing more is checked.
  if (tree.names.size() < 2) return 0;
  if (!isRootName(tree.names[1].text)) {
    problems.push_back(nameLabel(tree, 1) + " in record 2 is not the root name \"NAME\".");
  }
  checkLinks(tree);
  std::vector<std::uint16_t> order;
  std::size_t depth = walkInOrder(tree, order);
  checkOrder(tree, order);
  return depth;
}

}  // namespace

int checkDatabase(FileSystem& fs, std::string_view dir, std::ostream& out, std::ostream& err) {
  DatabaseImage image;
  std::string error;
  if (!loadDatabase(fs, dir, image, error)) {
    err << error << '\n';
    return CheckUnreadable;
  }
  std::vector<std::string>& problems = image.problems;
  std::size_t depth = checkTree(image, problems);
  // A negative count is clamped to 0, so every nonzero name number is reported.
  std::int64_t names = std::max<std::int64_t>(image.names.count, 0);
  checkNumbers(image.individuals, IndividualNameFields, IndividualStatus, "individual", names,
               problems);
  checkNumbers(image.marriages, MarriageNameFields, MarriageStatus, "marriage", names, problems);
  for (const auto& line : problems) out << line << '\n';
  // Any problem, including those from the loader, suppresses the summary line.
  if (!problems.empty()) return CheckProblems;
  out << "sound: " << image.names.count << " names, " << image.individuals.count << " individuals, "
      << image.marriages.count << " marriages, tree depth " << depth << '\n';
  return CheckSound;
}

}  // namespace talven::db
