// talven-db: writes sample databases, checks a database directory and dumps
// its contents. Paths are taken as TALVEN takes them: DOS-style with drive
// letters (TALVEN_DRIVE_X), or host paths.

#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database_check.h"
#include "database_diff.h"
#include "database_dump.h"
#include "database_settle.h"
#include "dictionary_commands.h"
#include "platform/posix_file_system.h"
#include "preview.h"
#include "sample_database.h"
#include "similar_report.h"

namespace {

using namespace talven;
using namespace talven::db;

// The top-level help, printed for help, -h or --help given as the command and after a missing or
// unknown command; errors inside a command show that command's own text instead.
constexpr const char* Usage =
    "Usage: talven-db COMMAND DIR [OPTIONS]\n"
    "\n"
    "  sample DIR [--names N] [--individuals N] [--marriages N] [--seed S] [--clean]\n"
    "      write a synthetic database (NAME2.DAT, INDIV2.DAT, MARR2.DAT) into DIR\n"
    "  check DIR\n"
    "      verify a database: exit 0 when sound, 1 with one line per problem,\n"
    "      2 when it cannot be read\n"
    "  dump DIR --names | --individuals | --marriages\n"
    "      print names with numbers, links and use counts, or the name numbers\n"
    "      of each individual or marriage\n"
    "  similar DIR [--csv]\n"
    "      groups of names that are likely spellings of one name, with their uses\n"
    "  preview DIR [--no-capitalise] [--csv]\n"
    "      what loading will do to the names, before you run TALVEN (reads only)\n"
    "  diff DIR\n"
    "      what the last rewrite changed: each reference's name before and after\n"
    "  restore DIR\n"
    "      go back to the files TALVEN kept as .OLD (run again to go forward)\n"
    "  recover DIR [--back]\n"
    "      finish (or with --back undo) a rewrite that was interrupted\n"
    "  dictionary DIR --check | --suggest | --install [--from FILE]\n"
    "      check DIR's dictionary TALVEN.DCT, suggest lines for accented names, or\n"
    "      add the starter dictionary (or FILE's lines) to it\n"
    "  capitalise [--no-capitalise]\n"
    "      print each name read from standard input as loading capitalises it\n"
    "\n"
    "DIR is a host path or a DOS-style path as TALVEN takes it: backslashes or\n"
    "slashes, names in any letter case, and drive X: read from TALVEN_DRIVE_X\n"
    "(C: is your home directory when TALVEN_DRIVE_C is not set; other drives\n"
    "are missing). Each command also takes --help.\n";

// The ranges given here are the ones parseSampleOptions checks, so changing either one means
// changing the other.
constexpr const char* SampleUsage =
    "Usage: talven-db sample DIR [--names N] [--individuals N] [--marriages N] [--seed S]\n"
    "                        [--clean]\n"
    "Writes a synthetic database into DIR (created when missing). Defaults: 300\n"
    "names (1 to 65535, name 1 being the root name NAME), 400 individuals, 150\n"
    "marriages (0 to 65535 each), seed 1. The same options give the same files.\n"
    "Some live records refer to names above the name count, as damaged\n"
    "databases do; check reports those. --clean leaves them out.\n";

constexpr const char* CheckUsage =
    "Usage: talven-db check DIR\n"
    "Verifies the database in DIR without changing it: headers and counts, the\n"
    "root name in record 2, the name tree (every link, every name reached once,\n"
    "alphabetical order, depth) and the name numbers of live individuals and\n"
    "marriages. Exit status 0 when sound, 1 with one line per problem, 2 when\n"
    "a file cannot be read.\n";

constexpr const char* DumpUsage =
    "Usage: talven-db dump DIR --names | --individuals | --marriages\n"
    "Prints one line per item in blank-separated columns after a '#' header:\n"
    "number, links, use count and text of each name (bytes outside printable\n"
    "ASCII as \\xHH), or number, status (D deleted, - live) and name numbers\n"
    "of each individual or marriage.\n";

constexpr const char* PreviewUsage =
    "Usage: talven-db preview DIR [--no-capitalise] [--csv]\n"
    "Shows what TALVEN will do to the names when it loads them, with the very code\n"
    "TALVEN runs, and writes nothing: every name whose spelling the capitalisation\n"
    "changes and every one the dictionary (TALVEN.DCT) then changes, with what\n"
    "changed it and how many individuals and marriages use it; the names that\n"
    "become identical apart from letter case (duplicates you may want to merge);\n"
    "names left with an accented capital that a dictionary line would fix; and how\n"
    "many names no one uses (TALVEN clears them when it rewrites the files).\n"
    "--no-capitalise previews the answer \"No, leave the case as is\". --csv writes\n"
    "the same as comma-separated lines for a spreadsheet. Exit status 0, or 2 when\n"
    "the database cannot be read.\n";

constexpr const char* DiffUsage =
    "Usage: talven-db diff DIR\n"
    "Compares the files TALVEN kept (NAME2.OLD, INDIV2.OLD, MARR2.OLD) with the\n"
    "database now (the .DAT files) by meaning, not by bytes: for every name field\n"
    "of every individual and marriage, the name it referred to before and the\n"
    "name it refers to now, as lines \"old -> new: N references\" (\"(no name)\" for\n"
    "a deletion); then the names that are gone and the names whose spelling\n"
    "changed. Reads only. Exit status 0 when it could compare, 1 when the two\n"
    "sets do not hold the same individuals and marriages, 2 when a set is\n"
    "missing, unreadable or damaged.\n";

constexpr const char* RestoreUsage =
    "Usage: talven-db restore DIR\n"
    "Puts the files TALVEN kept back in place: NAME2.OLD, INDIV2.OLD and MARR2.OLD\n"
    "become the .DAT files again, and the .DAT files they replace are kept as .OLD,\n"
    "so running restore a second time returns to the rewritten files. The swap is\n"
    "journaled like TALVEN's own: if it is interrupted, recover finishes it.\n"
    "Refuses, changing nothing, when a .OLD file is missing or is not a database\n"
    "file, when a .NEW file is in the way, or when an interrupted rewrite is\n"
    "waiting for recover. Exit status 0 when done, 1 when refused, 2 when the\n"
    "files cannot be read.\n";

constexpr const char* RecoverUsage =
    "Usage: talven-db recover DIR [--back]\n"
    "Settles a rewrite (or a restore) that was interrupted, by the journal\n"
    "TALVEN.JNL it left in DIR: without --back it finishes the rewrite, so the new\n"
    "files are the .DAT files and the originals the .OLD files; with --back it\n"
    "puts the original files back as .DAT. Every copy is found by its content, so\n"
    "recover can be run again after any interruption of its own. TALVEN refuses\n"
    "to start on a directory with a journal until recover has run. Exit status 0\n"
    "when settled (or nothing was interrupted), 1 when it stopped with a reason,\n"
    "2 when the journal or the files cannot be read.\n";

// Looks for --help or -h anywhere among a command's arguments, so help wins over every other
// argument; a directory spelled --help prints the help instead.
bool wantsHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// Prints the message and the given usage text on standard error and returns 2, the status the
// commands also use when a database cannot be read.
int usageError(const std::string& message, const char* usage) {
  std::cerr << "talven-db: " << message << "\n" << usage;
  return 2;
}

// Accepts only plain decimal digits that fill the whole text: from_chars takes no sign or leading
// blank, end must reach the last byte, and a value too big for 32 bits fails with an error code.
// Example: "12x" and " 5" fail, "70000" fails the 65535 limit, and "0" fails only for --names,
// whose low bound is 1.
bool parseNumber(const std::string& text, std::uint32_t low, std::uint32_t high,
                 std::uint32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// args[0] is the directory, so options start at index 1 and step by two, a flag and then its
// number. Example: DIR --clean --seed 7 reads --clean at 1, --seed at 2 with 7 at 3, and ends at
// 4. A flag given twice keeps its last value.
bool parseSampleOptions(const std::vector<std::string>& args, SampleOptions& options,
                        std::string& error) {
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string& flag = args[i];
    if (flag == "--clean") {
      options.strayNumbers = false;
      // Cancels half of the loop's step of two, since --clean takes no number.
      --i;
      continue;
    }
    std::uint32_t* target = flag == "--names"         ? &options.names
                            : flag == "--individuals" ? &options.individuals
                            : flag == "--marriages"   ? &options.marriages
                            : flag == "--seed"        ? &options.seed
                                                      : nullptr;
    // The comma operator stores the message and then returns false; the same form is used below.
    if (target == nullptr) return error = "unknown option " + flag, false;
    std::uint32_t low = flag == "--names" ? 1 : 0;
    // Only --seed may use the full 32-bit range; every count is capped at 65535.
    std::uint32_t high = flag == "--seed" ? 0xFFFFFFFFu : 65535;
    // A flag given last, with no number after it, fails the same way as a bad number.
    if (i + 1 >= args.size() || !parseNumber(args[i + 1], low, high, *target)) {
      return error = flag + " needs a number from " + std::to_string(low) + " to " +
                     std::to_string(high),
             false;
    }
  }
  return true;
}

int runSample(const std::vector<std::string>& args) {
  // Streams the help and returns 0 through the comma operator; every runner handles help this way.
  if (wantsHelp(args)) return std::cout << SampleUsage, 0;
  if (args.empty()) return usageError("sample needs a directory", SampleUsage);
  SampleOptions options;
  std::string error;
  if (!parseSampleOptions(args, options, error)) return usageError(error, SampleUsage);
  PosixFileSystem fs;
  // When hostPath yields a host path, the directory is created and then locked; otherwise both
  // steps are skipped and writeDatabase gets the path as typed.
  auto host = fs.hostPath(args[0], true);
  std::error_code ec;
  // The error code from create_directories is not checked here; any failure to write is reported
  // by writeDatabase, whose message names the file.
  if (host) std::filesystem::create_directories(*host, ec);
  // Writing over a database that TALVEN has open would pull it from under it.
  std::unique_ptr<DirectoryLock> lock;
  if (host) {
    // The unique_ptr holds the lock until runSample returns, so it covers the whole write; a null
    // lock ends the command with status 2 and nothing written.
    lock = lockForWriting(fs, *host, std::cerr);
    if (!lock) return 2;
  }
  // makeSample builds the whole database in memory, and only then are the three files written into
  // args[0], the path as typed.
  if (!writeDatabase(fs, args[0], makeSample(options), error)) {
    std::cerr << "talven-db: " << error << '\n';
    return 2;
  }
  std::cout << "wrote " << args[0] << ": " << options.names << " names, " << options.individuals
            << " individuals, " << options.marriages << " marriages\n";
  return 0;
}

int runCheck(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << CheckUsage, 0;
  if (args.size() != 1) return usageError("check needs exactly one directory", CheckUsage);
  PosixFileSystem fs;
  // check, dump, diff and restore hand the path on unchanged, and the called function's return
  // value becomes the exit status.
  return checkDatabase(fs, args[0], std::cout, std::cerr);
}

int runDump(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << DumpUsage, 0;
  // The directory comes first and exactly one of the three flags second; the order is fixed, so
  // --names DIR is an unknown option.
  if (args.size() != 2) return usageError("dump needs a directory and what to dump", DumpUsage);
  DumpWhat what;
  if (args[1] == "--names") {
    what = DumpWhat::Names;
  } else if (args[1] == "--individuals") {
    what = DumpWhat::Individuals;
  } else if (args[1] == "--marriages") {
    what = DumpWhat::Marriages;
  } else {
    return usageError("unknown option " + args[1], DumpUsage);
  }
  PosixFileSystem fs;
  return dumpDatabase(fs, args[0], what, std::cout, std::cerr);
}

// The pairing rules stated here are applied by SimilarNames from review/similar_names, not in this
// file, so a change to those rules needs this text changed too.
constexpr const char* SimilarUsage =
    "Usage: talven-db similar DIR [--csv]\n"
    "Reads the database in DIR without changing it and prints the groups of names\n"
    "that are likely spellings of one name, as stored (no capitalisation), the\n"
    "group with the most uses first and in each group the most-used spelling\n"
    "first: \"name  uses\" per line, a blank line between groups. Names pair when\n"
    "they are equal once blanks, hyphens, apostrophes and full stops are dropped\n"
    "and letter case is ignored (O'Brien, OBRIEN); or, counting the letters left,\n"
    "when both have 5 or more and one edit (a letter changed, added, dropped, or\n"
    "two neighbours swapped) turns one into the other (Smith, Smyth); two edits\n"
    "when both have 8 or more (Catherine, Katharine); a swap alone when both have\n"
    "4 (Jonh, John). Names that differ in digits alone never pair (Unknown1,\n"
    "Unknown2). Each group is the most-used name not in an earlier group and\n"
    "every name like it that no earlier group took.\n"
    "--csv prints \"group,name,uses\" and one record per name for spreadsheets\n"
    "(RFC 4180). Names are shown in UTF-8. Exit status 0, 1 when the files are\n"
    "damaged (each problem said), 2 when they cannot be read.\n";

int runSimilar(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << SimilarUsage, 0;
  // --csv is recognised only in second place, after the directory; any other second argument, or a
  // third one, is a usage error.
  const bool csv = args.size() == 2 && args[1] == "--csv";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !csv)) {
    return usageError("similar needs a directory and, for spreadsheets, --csv", SimilarUsage);
  }
  PosixFileSystem fs;
  return reportSimilar(fs, args[0], csv ? SimilarFormat::Csv : SimilarFormat::Text, std::cout,
                       std::cerr);
}

int runPreview(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << PreviewUsage, 0;
  if (args.empty()) return usageError("preview needs a directory", PreviewUsage);
  PreviewOptions options;
  // These options may come in any order and may repeat; each one only sets its field, and
  // PreviewOptions keeps its defaults for a flag that is absent.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--no-capitalise") {
      options.capitalise = false;
    } else if (args[i] == "--csv") {
      options.csv = true;
    } else {
      return usageError("unknown option " + args[i], PreviewUsage);
    }
  }
  PosixFileSystem fs;
  return previewDatabase(fs, args[0], options, std::cout, std::cerr);
}

int runDiff(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << DiffUsage, 0;
  if (args.size() != 1) return usageError("diff needs exactly one directory", DiffUsage);
  PosixFileSystem fs;
  return diffDatabase(fs, args[0], std::cout, std::cerr);
}

int runRecover(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << RecoverUsage, 0;
  // Same shape as similar: the directory, then optionally --back and nothing else.
  bool back = args.size() == 2 && args[1] == "--back";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !back)) {
    return usageError("recover needs a directory and, to undo, --back", RecoverUsage);
  }
  PosixFileSystem fs;
  return recoverDatabase(fs, args[0], back, std::cout, std::cerr);
}

int runRestore(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << RestoreUsage, 0;
  // The swap, its journal and every refusal that RestoreUsage describes happen inside
  // restoreDatabase; this runner only checks the argument count.
  if (args.size() != 1) return usageError("restore needs exactly one directory", RestoreUsage);
  PosixFileSystem fs;
  return restoreDatabase(fs, args[0], std::cout, std::cerr);
}

constexpr const char* DictionaryUsage =
    "Usage: talven-db dictionary DIR --check | --suggest | --install [--from FILE]\n"
    "TALVEN.DCT in DIR gives names their letter case: after the names are sorted,\n"
    "every name equal to a line apart from letter case takes the line's form.\n"
    "  --check    reports lines longer than the 16 characters a name holds (and what\n"
    "             they are cut to), lines that give one name different letter case\n"
    "             (the last of them wins), lines with a character code page 437\n"
    "             lacks (skipped whole), and lines that match no name in DIR.\n"
    "             Exit status 0 when clean, 1 with one line per problem.\n"
    "  --suggest  prints a line for every name that loads with an accented capital\n"
    "             after its first letter (M\u00dcLLER loads as M\u00dcller; the line is\n"
    "             M\u00fcller), UTF-8, ready for --install --from.\n"
    "  --install  adds the starter dictionary built into talven-db (names the\n"
    "             capitalisation rules get wrong: Mack, Macy, Al, Ed, Jr, VIII and\n"
    "             more), or with --from the lines of FILE, to TALVEN.DCT. A name the\n"
    "             file already has a line for, in any letter case, keeps its line.\n"
    "             The file keeps its encoding and line ends (a new one is UTF-8 with\n"
    "             CR LF) and is replaced in one step, under the same lock as TALVEN.\n"
    "Exit status 2 when DIR, its names or the dictionary cannot be read, or the\n"
    "dictionary is not a text file of a dictionary's size; --install exits 1 when\n"
    "another TALVEN run holds DIR or the file could not be written (it is then as\n"
    "it was). talven-db preview DIR shows what the dictionary will do to the names.\n";

constexpr const char* CapitaliseUsage =
    "Usage: talven-db capitalise [--no-capitalise]\n"
    "Reads names from standard input, one a line, and prints each as TALVEN's loading\n"
    "capitalises it: small letters after the first, a capital after a blank or a\n"
    "mark such as - or ., Mc and Mac names, III, IV and USA in capitals, and names of\n"
    "one or two letters left as typed. --no-capitalise gives the answer \"No, leave\n"
    "the case as is\": the first letter is not forced to a capital. UTF-8 lines come\n"
    "back as UTF-8 (through code page 437, as names are stored); other lines are\n"
    "taken as code page 437 bytes. A line longer than the 16 characters of a name\n"
    "is cut, and a line with a character code page 437 lacks is printed unchanged;\n"
    "each is said on standard error and makes the exit status 1.\n";

int runDictionary(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << DictionaryUsage, 0;
  PosixFileSystem fs;
  // Only four argument shapes are accepted, each matched whole: DIR --check, DIR --suggest, DIR
  // --install and DIR --install --from FILE. Anything extra or reordered gets the usage text.
  if (args.size() == 2 && args[1] == "--check") {
    return checkDictionary(fs, args[0], std::cout, std::cerr);
  }
  if (args.size() == 2 && args[1] == "--suggest") {
    return suggestDictionary(fs, args[0], std::cout, std::cerr);
  }
  if (args.size() == 2 && args[1] == "--install") {
    // A null source asks installDictionary for the built-in starter dictionary rather than a
    // file's lines.
    return installDictionary(fs, args[0], nullptr, std::cout, std::cerr);
  }
  if (args.size() == 4 && args[1] == "--install" && args[2] == "--from") {
    // The pointer into args stays valid for the call, since args is not changed while
    // installDictionary runs.
    return installDictionary(fs, args[0], &args[3], std::cout, std::cerr);
  }
  return usageError("dictionary needs a directory and one of --check, --suggest, --install",
                    DictionaryUsage);
}

int runCapitalise(const std::vector<std::string>& args) {
  if (wantsHelp(args)) return std::cout << CapitaliseUsage, 0;
  // capitalise reads standard input and takes no directory, so args holds at most the one option;
  // capitalisation is on exactly when no argument is given.
  const bool capitalise = args.empty();
  if (args.size() > 1 || (args.size() == 1 && args[0] != "--no-capitalise")) {
    return usageError("capitalise takes no option but --no-capitalise", CapitaliseUsage);
  }
  return capitaliseLines(std::cin, std::cout, std::cerr, capitalise);
}

}  // namespace

int main(int argc, char** argv) {
  // Copies the arguments without the program name; the first becomes the command and the rest go
  // to its runner, so every runner except runCapitalise finds the directory at args[0].
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given", Usage);
  std::string command = args.front();
  args.erase(args.begin());
  // help is accepted only as the command word; after a command, --help and -h are handled by that
  // command's runner.
  if (command == "--help" || command == "-h" || command == "help") return std::cout << Usage, 0;
  if (command == "sample") return runSample(args);
  if (command == "check") return runCheck(args);
  if (command == "dump") return runDump(args);
  if (command == "similar") return runSimilar(args);
  if (command == "recover") return runRecover(args);
  if (command == "diff") return runDiff(args);
  if (command == "preview") return runPreview(args);
  if (command == "restore") return runRestore(args);
  if (command == "dictionary") return runDictionary(args);
  if (command == "capitalise") return runCapitalise(args);
  // Any other word, a misspelt command included, prints the top-level usage and exits 2.
  return usageError("unknown command " + command, Usage);
}
