// Whole runs on generated databases, from the warning screen to the final
// screen, whose three resulting files must be byte for byte those that the
// program wrote before its sort, counting, capitalisation and rewrite were
// made faster. The expected SHA-256 sums in whole_run_sums.txt were taken
// with sha256sum from the files that earlier program wrote, from inputs
// made by test_database.cpp (whose own sums are recorded too).
//
// With TALVEN_SAMENESS_OUTPUT set to a directory, each run's three files
// are also copied to <directory>/<case>/ for sha256sum.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "platform/posix_file_system.h"
#include "sha256.h"
#include "temp_dir.h"
#include "test_database.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::TempDir;

using testing::databaseFiles;
using testing::generateDatabase;
using testing::GeneratedDatabase;
using testing::GeneratorOptions;

constexpr const char* Files[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};
constexpr KeyCode Yes = '1';
constexpr KeyCode AsIs = '2';

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// SMITH, Smith or smith.
std::string spelled(const std::string& text, std::size_t style) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    bool big = style == 0 || (style == 1 && (i == 0 || out[i - 1] == ' '));
    out[i] = big ? upper(out[i]) : lower(out[i]);
  }
  return out;
}

GeneratedDatabase generated(std::uint32_t names, std::uint32_t individuals, std::uint32_t marriages,
                            std::uint64_t seed) {
  GeneratorOptions options;
  options.names = names;
  options.individuals = individuals;
  options.marriages = marriages;
  options.seed = seed;
  return generateDatabase(options);
}

// Every third name repeats the one before it in another letter case.
GeneratedDatabase withCaseVariants(GeneratedDatabase database) {
  for (std::size_t k = 2; k < database.names.size(); k += 3) {
    database.names[k] = spelled(database.names[k - 1], k / 3 % 3);
  }
  return database;
}

// Four names in five are spellings of Smith, more than the quicksort's
// stack can hold, and two more spell the root name.
GeneratedDatabase mostlySmith(GeneratedDatabase database) {
  for (std::size_t k = 1; k < database.names.size(); ++k) {
    if (k % 5 != 0) database.names[k] = spelled("SMITH", k % 3);
  }
  database.names[17] = "name";
  database.names[33] = "NAME";
  return database;
}

struct WholeRunCase {
  std::string label;
  GeneratedDatabase database;
  std::vector<KeyCode> keys;
  std::string dictionary;  // TALVEN.DCT, when not empty
};

std::vector<WholeRunCase> cases() {
  std::vector<WholeRunCase> all;
  all.push_back({"mixed_300", generated(300, 400, 150, 1), {keys::F1, Yes, keys::Esc}, ""});
  all.push_back({"mixed_65535", generated(65535, 65535, 65535, 2), {keys::F1, Yes, keys::Esc}, ""});
  // As the benchmark's second database: capitalisation makes the variants
  // equal names.
  all.push_back({"case_variants_65535",
                 withCaseVariants(generated(65535, 65535, 65535, 3)),
                 {keys::F1, Yes, keys::Esc},
                 ""});
  all.push_back({"case_variants_as_is",
                 withCaseVariants(generated(20000, 30000, 10000, 7)),
                 {keys::F1, AsIs, keys::Esc},
                 "McDonald\r\nde la Cruz\nO'Brien\nsmith\n"});
  // A rename, a deletion and a merge into the first of many equal names,
  // whichever the sort put first.
  all.push_back(
      {"mostly_smith_with_changes",
       mostlySmith(generated(6000, 8000, 3000, 5)),
       {keys::F1,   Yes,         keys::Down,  keys::Enter, 'Z',         'e',        'b',
        'e',        'd',         'e',         'e',         keys::Enter, keys::Down, keys::CtrlF10,
        keys::Down, keys::Down,  keys::Enter, 's',         'm',         'i',        't',
        'h',        keys::Enter, keys::Esc,   keys::Esc},
       ""});
  return all;
}

// label -> file -> sum
using Sums = std::map<std::string, std::map<std::string, std::string>>;

Sums expectedSums() {
  Sums sums;
  std::ifstream in(TALVEN_SAMENESS_SUMS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string label, file, sum;
    fields >> label >> file >> sum;
    sums[label][file] = sum;
  }
  return sums;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WholeRunSameness, TheFilesWrittenAreThoseOfTheProgramBeforeItWasMadeFaster) {
  const Sums expected = expectedSums();
  EXPECT_FALSE(expected.empty()) << "no sums in " << TALVEN_SAMENESS_SUMS;
  const char* keep = std::getenv("TALVEN_SAMENESS_OUTPUT");
  for (WholeRunCase& c : cases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto inputs = databaseFiles(c.database);
    bool inputsAsRecorded = true;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
      const std::string in = std::string("in:") + Files[f];
      std::string sum = testing::sha256Hex(inputs[f]);
      auto sums = expected.find(c.label);
      if (sums == expected.end() || sums->second.count(in) == 0 || sums->second.at(in) != sum) {
        ADD_FAILURE() << "the input " << c.label << " " << Files[f] << " (" << sum
                      << ") is not the one the expected results were made from";
        inputsAsRecorded = false;
      }
      testing::writeBytes(dir / Files[f], inputs[f]);
      if (keep != nullptr) {
        std::filesystem::create_directories(std::filesystem::path(keep) / c.label / "in");
        testing::writeBytes(std::filesystem::path(keep) / c.label / "in" / Files[f], inputs[f]);
      }
    }
    if (!inputsAsRecorded && keep == nullptr) continue;
    PosixFileSystem fs;
    if (!c.dictionary.empty()) {
      std::ofstream(dir / "TALVEN.DCT", std::ios::binary) << c.dictionary;
    }
    testing::VirtualTerminal term;
    for (KeyCode key : c.keys) term.type({key});
    std::string failure;
    Outcome out = runMainSequence(term, fs, " " + dir.path().string(), &failure);
    ASSERT_EQ(out.kind(), Outcome::Kind::CommonExit) << failure;
    ASSERT_EQ(failure, "");
    EXPECT_FALSE(term.keysExhausted());
    EXPECT_EQ(term.keysLeft(), 0u);
    ASSERT_NE(term.screen().text().find("TALVEN has finished."), std::string::npos);
    for (const char* file : Files) {
      if (keep != nullptr) {
        std::filesystem::create_directories(std::filesystem::path(keep) / c.label);
        std::filesystem::copy_file(dir / file, std::filesystem::path(keep) / c.label / file,
                                   std::filesystem::copy_options::overwrite_existing);
      }
      std::string sum = testing::sha256Hex(fileBytes(dir / file));
      auto sums = expected.find(c.label);
      if (sums == expected.end() || sums->second.count(file) == 0) {
        ADD_FAILURE() << "no expected sum for " << c.label << " " << file << " (" << sum << ")";
        continue;
      }
      EXPECT_EQ(sum, sums->second.at(file)) << file;
    }
  }
}

// The test's own SHA-256 against known digests, so that a wrong sum cannot
// pass for a changed file or the other way round.
TEST(WholeRunSameness, Sha256GivesTheKnownDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case known[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const Case& c : known) {
    std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(testing::sha256Hex(bytes), c.digest) << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace talven
