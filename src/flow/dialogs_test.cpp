// The opening dialogs in-process: the virtual screen, scripted keys and the
// in-memory file system, whose log shows every existence question asked.

#include "flow/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_file_system.h"
#include "virtual_terminal.h"

namespace talven {
namespace {

using testing::FakeFileSystem;
using testing::VirtualTerminal;

constexpr std::string_view LocationTitle = " Where is NAME2.DAT located? ";
constexpr std::string_view CapitaliseTitle = "Should the first letter of each name be capitalized?";
const std::string NotThere = "The directory you have selected does not exist.";
const std::string NoNameFile = "The directory you have selected does not contain NAME2.DAT.";
const std::string HitAnyKey = "Hit any key to try again.";

std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // C:\PAF\DATA holds a name file; C:\EMPTY is a directory without one.
    // The host spells them in lower case, as the mapping must not mind. No
    // other drive is there.
    fs_.makeDirectory("/c/paf/data");
    fs_.makeDirectory("/c/empty");
    fs_.putFile("/c/paf/data/NAME2.DAT", {' ', '0'});
    fs_.mapDrive('C', "/c");
  }

  LocationAnswer locate(const std::string& commandLineDir) {
    Outcome failure = Outcome::proceed();
    LocationAnswer answer =
        runLocationDialog(term_, settings_, fs_, commandLineDir, tried_, databaseDir_, failure);
    EXPECT_TRUE(failure.proceeds());
    return answer;
  }

  // The snapshot that shows text, from the latest back.
  std::string shownWith(const std::string& text) const {
    const auto& shots = term_.snapshots();
    for (auto it = shots.rbegin(); it != shots.rend(); ++it) {
      if (it->find(text) != std::string::npos) return *it;
    }
    return {};
  }

  FakeFileSystem fs_;
  VirtualTerminal term_;
  ScreenSettings settings_ = makeScreenSettings();
  bool tried_ = false;
  std::string databaseDir_ = "unset";
};

// A good command-line directory is taken without showing the menu.
TEST_F(Dialogs, CommandLineDirectoryAcceptedWithoutMenu) {
  for (const std::string dir : {"C:\\PAF\\DATA", "C:\\PAF\\DATA\\"}) {
    VirtualTerminal term;
    bool tried = false;
    std::string chosen;
    Outcome failure = Outcome::proceed();
    EXPECT_EQ(runLocationDialog(term, settings_, fs_, dir, tried, chosen, failure),
              LocationAnswer::Chosen)
        << dir;
    EXPECT_EQ(chosen, "C:\\PAF\\DATA\\") << dir;
    EXPECT_TRUE(tried);
    EXPECT_EQ(term.keysLeft(), 0u);
    EXPECT_FALSE(term.keysExhausted()) << "no key is asked for";
    EXPECT_EQ(term.screen().text().find(LocationTitle), std::string::npos);
    EXPECT_EQ(term.text(3, 31, 17), " * Morvanstell * ") << "the banner stays on screen";
  }
  EXPECT_EQ(fs_.lookups().back(), "file C:\\PAF\\DATA\\NAME2.DAT");
}

// A failed check shows its message on a cleared screen in 7 on 0, waits for
// a key and ends the pass; the command line is not tried again, so the
// next pass shows the menu with its highlight on line 1.
TEST_F(Dialogs, FailedChecksShowMessageThenMenu) {
  struct Case {
    std::string commandLine;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"C:\\NOWHERE", NotThere},
      {"A:\\", NotThere},
      {"C:\\PAF\\DATA\\NAME2.DAT", NotThere},
      {"C:\\EMPTY", NoNameFile},
  };
  for (const auto& c : cases) {
    term_ = VirtualTerminal{'x', keys::Esc};
    tried_ = false;
    settings_.menuWindow.result = 4;
    term_.screen().setColours(15, 4);
    EXPECT_EQ(locate(c.commandLine), LocationAnswer::TryAgain) << c.commandLine;
    EXPECT_EQ(term_.keysLeft(), 1u) << c.commandLine << ": one key acknowledges the message";
    EXPECT_EQ(term_.row(1), padded(c.message)) << c.commandLine;
    EXPECT_EQ(term_.row(2), padded("")) << c.commandLine;
    EXPECT_EQ(term_.row(3), padded(HitAnyKey)) << c.commandLine;
    for (int r = 4; r <= 25; ++r) EXPECT_EQ(term_.row(r), padded("")) << c.commandLine << r;
    EXPECT_EQ(term_.cell(1, 1).fg, 7);
    EXPECT_EQ(term_.cell(1, 1).bg, 0);
    EXPECT_EQ(term_.cell(3, 80).bg, 0);
    EXPECT_EQ(databaseDir_, "unset");

    EXPECT_EQ(locate(c.commandLine), LocationAnswer::End) << c.commandLine;
    EXPECT_EQ(term_.text(8, 24, 29), LocationTitle) << "the menu on the second pass";
    EXPECT_EQ(term_.cell(9, 22).fg, 15) << "line 1 was highlighted first";
  }
}

// The wheel and the second press of a double click do not dismiss the
// message unread; a click does, as a key would.
TEST_F(Dialogs, FailedCheckMessageIgnoresTheWheel) {
  term_ = VirtualTerminal{keys::WheelDown, keys::MouseDoubleClick, keys::WheelUp, keys::MouseClick,
                          keys::Esc};
  tried_ = false;
  EXPECT_EQ(locate("C:\\NOWHERE"), LocationAnswer::TryAgain);
  EXPECT_EQ(term_.keysLeft(), 1u) << "the click went on, the Esc is left for the menu";
}

// Lines 1 to 3 give their fixed paths, and a missing drive is simply "does
// not exist" without any question to the user.
TEST_F(Dialogs, FixedMenuPaths) {
  struct Case {
    KeyCode key;
    std::string asked;
    LocationAnswer answer;
  };
  const std::vector<Case> cases = {
      {'1', "dir A:\\", LocationAnswer::TryAgain},
      {'2', "dir B:\\", LocationAnswer::TryAgain},
      {'3', "dir C:\\PAF\\DATA\\", LocationAnswer::Chosen},
  };
  for (const auto& c : cases) {
    term_ = VirtualTerminal{c.key, 'x'};
    fs_.clearLogs();
    tried_ = true;
    EXPECT_EQ(locate(""), c.answer) << c.asked;
    ASSERT_FALSE(fs_.lookups().empty());
    EXPECT_EQ(fs_.lookups().front(), c.asked);
    EXPECT_FALSE(term_.keysExhausted()) << c.asked;
    if (c.answer == LocationAnswer::TryAgain) {
      EXPECT_EQ(term_.row(1), padded(NotThere));
    }
  }
  EXPECT_EQ(databaseDir_, "C:\\PAF\\DATA\\");
}

// The location menu as drawn: window, title, highlight, and the answer
// for line 0 and Esc, which leave the menu on screen.
TEST_F(Dialogs, LocationMenuEnds) {
  for (KeyCode key : {KeyCode{'0'}, keys::Esc}) {
    term_ = VirtualTerminal{key};
    EXPECT_EQ(locate(""), LocationAnswer::End) << key;
    EXPECT_TRUE(tried_) << "an empty command line counts as tried";
    EXPECT_EQ(term_.text(8, 20, 1), "\xC9");
    EXPECT_EQ(term_.text(8, 57, 1), "\xBB");
    EXPECT_EQ(term_.text(8, 24, 29), LocationTitle);
    EXPECT_EQ(term_.text(9, 22, 29), "1.  A:                       ");
    EXPECT_EQ(term_.text(13, 22, 29), "0.  Return to System         ");
    EXPECT_EQ(term_.text(14, 22, 34), settings_.menuFooter);
    EXPECT_EQ(term_.text(1, 1, 3), "\xB2\xB2\xB2") << "over the banner";
    EXPECT_TRUE(fs_.lookups().empty());
  }
}

// Line 4: the prompt at row 21, column 25 in the menu's highlight colours,
// the path as typed; a trailing backslash is added when missing, and an
// empty entry is the root.
TEST_F(Dialogs, TypedPath) {
  struct Case {
    std::string typed;
    std::string asked;
    LocationAnswer answer;
  };
  const std::vector<Case> cases = {
      {"C:\\PAF\\DATA", "dir C:\\PAF\\DATA\\", LocationAnswer::Chosen},
      {"C:\\PAF\\DATA\\", "dir C:\\PAF\\DATA\\", LocationAnswer::Chosen},
      {"c:\\paf\\Data", "dir c:\\paf\\Data\\", LocationAnswer::Chosen},
      {"", "dir \\", LocationAnswer::TryAgain},
      {"C:\\EMPTY", "dir C:\\EMPTY\\", LocationAnswer::TryAgain},
  };
  for (const auto& c : cases) {
    term_ = VirtualTerminal{'4'};
    term_.typeText(c.typed);
    term_.type({keys::Enter, 'x'});
    fs_.clearLogs();
    databaseDir_ = "unset";
    tried_ = true;
    EXPECT_EQ(locate(""), c.answer) << c.typed;
    ASSERT_FALSE(fs_.lookups().empty()) << c.typed;
    EXPECT_EQ(fs_.lookups().front(), c.asked) << c.typed;
    EXPECT_FALSE(term_.keysExhausted()) << c.typed;
    if (c.answer == LocationAnswer::Chosen) {
      EXPECT_EQ(databaseDir_, c.asked.substr(4)) << c.typed;
      EXPECT_EQ(term_.row(21), padded("")) << "the banner covers the entry";
    }
  }
  EXPECT_EQ(fs_.lookups().back(), "file C:\\EMPTY\\NAME2.DAT");
}

TEST_F(Dialogs, PathEntryPromptAndEcho) {
  // C:\ holds no NAME2.DAT: the last key acknowledges that message.
  term_ = VirtualTerminal{'4', 'C', ':', 'x', keys::Backspace, '\\', keys::Enter, 'x'};
  tried_ = true;
  locate("");
  // The last wait for a key shows the entry just before Enter.
  const std::string shot = shownWith("Location of NAME2.DAT: C:\\");
  ASSERT_FALSE(shot.empty());
  const std::string row21 = shot.substr(20 * 81, 80);
  EXPECT_EQ(row21, std::string(24, ' ') + "Location of NAME2.DAT: C:\\" + std::string(30, ' '));
  EXPECT_EQ(fs_.lookups().front(), "dir C:\\");
}

// Notes the cells of the prompt and of the first typed character each time
// the dialog waits for a key.
class PromptWatchingTerminal : public VirtualTerminal {
 public:
  using VirtualTerminal::VirtualTerminal;
  KeyCode waitKey() override {
    prompt.push_back(cell(21, 25));
    typed.push_back(cell(21, 48));
    return VirtualTerminal::waitKey();
  }
  std::vector<Cell> prompt;
  std::vector<Cell> typed;
};

TEST_F(Dialogs, PathEntryInHighlightColours) {
  PromptWatchingTerminal term{'4', 'Q', keys::Enter, 'x'};
  tried_ = true;
  Outcome failure = Outcome::proceed();
  runLocationDialog(term, settings_, fs_, "", tried_, databaseDir_, failure);
  // The waits: the menu, the entry's first key, Enter, the message's key.
  ASSERT_EQ(term.prompt.size(), 4u);
  EXPECT_EQ(term.prompt[1], (Cell{'L', 15, 0}));
  EXPECT_EQ(term.typed[1], (Cell{' ', 7, 0}));
  EXPECT_EQ(term.prompt[2], (Cell{'L', 15, 0}));
  EXPECT_EQ(term.typed[2], (Cell{'Q', 15, 0}));
}

// The capitalisation question: its window, and each line's answer.
TEST_F(Dialogs, CapitalisationAnswers) {
  struct Case {
    std::vector<KeyCode> keys;
    CapitaliseAnswer answer;
  };
  const std::vector<Case> cases = {
      {{'1'}, CapitaliseAnswer::Yes},         {{'2'}, CapitaliseAnswer::No},
      {{'3'}, CapitaliseAnswer::AskAgain},    {{'4'}, CapitaliseAnswer::ChangeDirectory},
      {{'0'}, CapitaliseAnswer::End},         {{keys::Esc}, CapitaliseAnswer::End},
      {{keys::Enter}, CapitaliseAnswer::Yes}, {{keys::Down, keys::Enter}, CapitaliseAnswer::No},
  };
  for (const auto& c : cases) {
    VirtualTerminal term;
    for (KeyCode k : c.keys) term.type({k});
    settings_.menuWindow.result = 3;
    Outcome failure = Outcome::proceed();
    EXPECT_EQ(askCapitalisation(term, settings_, failure), c.answer) << c.keys.front();
    EXPECT_TRUE(failure.proceeds());
    EXPECT_FALSE(term.keysExhausted()) << c.keys.front();
    EXPECT_EQ(term.text(8, 12, 1), "\xC9");
    EXPECT_EQ(term.text(8, 67, 1), "\xBB");
    EXPECT_EQ(term.text(8, 14, 52), CapitaliseTitle);
    EXPECT_EQ(term.text(14, 23, 34), settings_.menuFooter);
    EXPECT_EQ(term.text(10, 14, 29), "2.  No, leave the case as is ");
    EXPECT_EQ(term.text(1, 1, 1), "\xB2") << "drawn over a fresh banner";
  }
}

// Asked again, the question starts with line 1 highlighted whatever was
// chosen before.
TEST_F(Dialogs, CapitalisationAskedAgainStartsOnLineOne) {
  VirtualTerminal term{'3', keys::Enter};
  Outcome failure = Outcome::proceed();
  EXPECT_EQ(askCapitalisation(term, settings_, failure), CapitaliseAnswer::AskAgain);
  EXPECT_EQ(askCapitalisation(term, settings_, failure), CapitaliseAnswer::Yes);
  EXPECT_EQ(term.cell(9, 14).fg, 15);
  EXPECT_EQ(term.cell(11, 14).fg, 0);
}

// A refused window ends the dialog with the window's own silent end.
TEST_F(Dialogs, WindowRefusalEndsSilently) {
  settings_.menuWindow.edge = static_cast<WindowEdge>(7);
  Outcome failure = Outcome::proceed();
  EXPECT_EQ(askCapitalisation(term_, settings_, failure), CapitaliseAnswer::End);
  EXPECT_EQ(failure.kind(), Outcome::Kind::Silent);
  failure = Outcome::proceed();
  tried_ = true;
  EXPECT_EQ(runLocationDialog(term_, settings_, fs_, "", tried_, databaseDir_, failure),
            LocationAnswer::End);
  EXPECT_EQ(failure.kind(), Outcome::Kind::Silent);
  std::string screen = term_.screen().text();
  std::erase(screen, '\n');
  EXPECT_NE(screen.find("Error: Windows - Edge line type incorrect"), std::string::npos);
}

}  // namespace
}  // namespace talven
