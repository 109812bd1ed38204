#include "flow/dialogs.h"

#include <string_view>
#include <vector>

#include "screen/keyboard.h"
#include "screen/pictures.h"
#include "screen/window.h"

namespace talven {

namespace {

const std::vector<std::string> LocationLines = {
    "1.  A:                       ", "2.  B:                       ",
    "3.  C:\\PAF\\DATA              ", "4.  Other                    ",
    "0.  Return to System         "};
constexpr std::string_view LocationTitle = " Where is NAME2.DAT located? ";
constexpr std::int16_t LocationLeft = 20;

const std::vector<std::string> CapitaliseLines = {
    "1.  Yes, always              ", "2.  No, leave the case as is ",
    "3.  This choice not used     ", "4.  Change the directory     ",
    "0.  Return to System         "};
constexpr std::string_view CapitaliseTitle = "Should the first letter of each name be capitalized?";
// The question is centred on its title, the longest text of the window.
constexpr std::int16_t CapitaliseLeft = 38 - static_cast<std::int16_t>(CapitaliseTitle.size() / 2);

constexpr std::string_view PathPrompt = "Location of NAME2.DAT: ";

// The menu's chosen line (1-5), 0 for Esc, -1 when the window refused.
int showMenu(Terminal& term, ScreenSettings& settings, std::int16_t left,
             const std::vector<std::string>& lines, std::string_view title, Outcome& failure) {
  settings.menuWindow.left = left;
  settings.menuWindow.result = 1;
  Outcome shown = showWindow(term, settings.menuWindow, lines, title, settings.menuFooter);
  if (!shown.proceeds()) {
    failure = shown;
    return -1;
  }
  return settings.menuWindow.result == -1 ? 0 : settings.menuWindow.result;
}

// The path typed after line 4, in the colours the menu left (its highlight).
std::string enterPath(Terminal& term) {
  ScreenModel& screen = term.screen();
  screen.moveTo(21, 25);
  screen.write(PathPrompt);
  return readLine(term);
}

// A failed check: its message on a cleared screen, then any key. detail,
// when there is one, says under it why the path did not lead anywhere.
void reportAndWait(Terminal& term, std::string_view message, std::string_view detail = {}) {
  ScreenModel& screen = term.screen();
  screen.clear();
  screen.write(message);
  screen.newLine();
  if (!detail.empty()) {
    screen.write(detail);
    screen.newLine();
  }
  screen.newLine();
  screen.write("Hit any key to try again.");
  screen.newLine();
  anyKey(term);
}

// A slash ends a path as well as a backslash does, since both separate on
// this host; either way nothing is added.
std::string withTrailingSeparator(std::string path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path;
}

}  // namespace

LocationAnswer runLocationDialog(Terminal& term, ScreenSettings& settings, FileSystem& fs,
                                 const std::string& commandLineDir, bool& commandLineTried,
                                 std::string& databaseDir, Outcome& failure,
                                 const std::string* commandLineSpelling, std::string* hostDir) {
  drawBanner(term);
  std::string path;
  std::string lookup;  // the spelling the files are looked up by
  if (!commandLineTried && !commandLineDir.empty()) {
    commandLineTried = true;
    path = commandLineDir;
    if (commandLineSpelling != nullptr) lookup = withTrailingSeparator(*commandLineSpelling);
  } else {
    commandLineTried = true;
    const int line = showMenu(term, settings, LocationLeft, LocationLines, LocationTitle, failure);
    if (line < 0 || line == 0 || line == 5) return LocationAnswer::End;
    if (line == 1) path = "A:\\";
    if (line == 2) path = "B:\\";
    if (line == 3) path = "C:\\PAF\\DATA\\";
    if (line == 4) path = enterPath(term);
    drawBanner(term);
  }
  path = withTrailingSeparator(std::move(path));
  if (lookup.empty()) lookup = path;
  if (!fs.directoryExists(lookup)) {
    reportAndWait(term, "The directory you have selected does not exist.", fs.whyMissing(lookup));
    return LocationAnswer::TryAgain;
  }
  if (!fs.fileExists(lookup + "NAME2.DAT")) {
    reportAndWait(term, "The directory you have selected does not contain NAME2.DAT.",
                  fs.whyMissing(lookup + "NAME2.DAT"));
    return LocationAnswer::TryAgain;
  }
  databaseDir = path;
  if (hostDir != nullptr) {
    *hostDir = fs.hostDirectory(lookup);
    if (hostDir->empty()) *hostDir = lookup;
  }
  return LocationAnswer::Chosen;
}

CapitaliseAnswer askCapitalisation(Terminal& term, ScreenSettings& settings, Outcome& failure) {
  drawBanner(term);
  switch (showMenu(term, settings, CapitaliseLeft, CapitaliseLines, CapitaliseTitle, failure)) {
    case 1:
      return CapitaliseAnswer::Yes;
    case 2:
      return CapitaliseAnswer::No;
    case 3:
      return CapitaliseAnswer::AskAgain;
    case 4:
      return CapitaliseAnswer::ChangeDirectory;
    default:
      return CapitaliseAnswer::End;
  }
}

}  // namespace talven
