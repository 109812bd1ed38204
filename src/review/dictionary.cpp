#include <string>
#include <string_view>
#include <vector>

#include "review/review.h"

namespace talven {

namespace {

constexpr std::size_t NameLength = 16;

Outcome readWholeFile(FileSystem& fs, const std::string& path, std::string& contents) {
  std::string error;
  std::unique_ptr<File> file = fs.open(path, OpenMode::Read, error);
  if (!file) return Outcome::failure(error);
  const std::int64_t size = file->size();
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  const std::int64_t got = size < 0 ? -1 : file->readAt(0, bytes);
  if (got < 0) return Outcome::failure(file->error());
  contents.assign(bytes.begin(), bytes.begin() + got);
  file->close();
  return Outcome::proceed();
}

// Gives the first name equal to line apart from case the line's form;
// the position of a name whose spelling that changed, else 0.
std::int32_t applyLine(std::string_view line, NameTable& table, std::int32_t n) {
  std::string text(line.substr(0, NameLength));
  text.resize(NameLength, ' ');
  const std::int32_t position = table.findName(1, n, text);
  if (position < 1) return 0;
  NameRecord record = table.get(position);
  if (nameField(record) == text) return 0;
  setName(record, text);
  table.put(position, record);
  return position;
}

}  // namespace

Outcome applyDictionary(FileSystem& fs, const std::string& databaseDir, NameTable& table,
                        std::int32_t n, std::vector<DictionaryUse>* uses, bool* found) {
  const std::string path = databaseDir + "TALVEN.DCT";
  if (found != nullptr) *found = fs.fileExists(path);
  if (!fs.fileExists(path)) return Outcome::proceed();
  std::string contents;
  Outcome out = readWholeFile(fs, path, contents);
  if (!out.proceeds()) return out;
  std::string_view rest = contents;
  int lineNumber = 0;
  while (!rest.empty()) {
    ++lineNumber;
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Lines end in CR LF; a dictionary edited on Linux ends them in LF alone.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::int32_t changed = applyLine(line, table, n);
    if (changed > 0 && uses != nullptr) uses->push_back({changed, lineNumber});
  }
  return Outcome::proceed();
}

}  // namespace talven
