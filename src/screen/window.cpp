#include "screen/window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/ascii_case.h"

namespace talven {

namespace {

constexpr std::string_view NoLinesMessage = "Error: Windows - text array dimensioned incorrectly";
constexpr std::string_view OffScreenMessage = "Error: Windows - part of window is off screen";
constexpr std::string_view EdgeMessage = "Error: Windows - Edge line type incorrect";
constexpr std::string_view NoUniqueMessage = "Error: Windows - No unique character";

// Corners top-left, top-right, bottom-left, bottom-right, then vertical and
// horizontal, for the blank, single and double edges.
constexpr std::array<std::array<char, 6>, 3> EdgeChars{{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', '\xC4'},
    {'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', '\xCD'},
}};

// The rectangle a window covers, derived afresh on every call.
struct Geometry {
  int top;
  int left;
  int bottom;
  int right;
  int width;  // W: the longest of the lines, the title and the footer
};

Outcome fail(ScreenModel& screen, std::string_view message) {
  screen.write(message);
  screen.newLine();
  return Outcome::silent();
}

Geometry measure(const WindowSpec& window, const std::vector<std::string>& lines,
                 std::string_view title, std::string_view footer) {
  std::size_t width = std::max(title.size(), footer.size());
  for (const auto& line : lines) width = std::max(width, line.size());
  const int w = static_cast<int>(width);
  const int n = static_cast<int>(lines.size());
  return Geometry{window.top, window.left, window.top + n + 1, window.left + w + 3, w};
}

std::string padded(const std::string& line, int width) {
  std::string text = line;
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

void drawFrame(ScreenModel& screen, const WindowSpec& window, const Geometry& g,
               const std::vector<std::string>& lines, const std::array<char, 6>& edge) {
  const std::string horizontal(static_cast<std::size_t>(g.width + 2), edge[5]);
  screen.setColours(window.frameFg, window.frameBg);
  screen.writeAt(g.top, g.left, edge[0] + horizontal + edge[1]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = g.top + 1 + static_cast<int>(i);
    screen.setColours(window.frameFg, window.frameBg);
    screen.writeAt(row, g.left, std::string(1, edge[4]));
    screen.setColours(window.textFg, window.textBg);
    screen.write(" " + padded(lines[i], g.width) + " ");
    screen.setColours(window.frameFg, window.frameBg);
    screen.write(std::string(1, edge[4]));
  }
  screen.setColours(window.frameFg, window.frameBg);
  screen.writeAt(g.bottom, g.left, edge[2] + horizontal + edge[3]);
}

// Title and footer sit centred over the top and bottom borders.
void drawLabel(ScreenModel& screen, const Geometry& g, int row, std::string_view label, int fg,
               int bg) {
  if (label.empty()) return;
  const int column = (g.left + g.right + 1 - static_cast<int>(label.size())) / 2;
  screen.setColours(fg, bg);
  screen.writeAt(row, column, label);
}

// Each line's key character: the first character of the line (leading
// blanks dropped, a-z as capitals) that no earlier line has taken already.
std::optional<std::vector<std::uint8_t>> keyCharacters(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> keys;
  for (const auto& line : lines) {
    const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
    std::optional<std::uint8_t> found;
    for (std::size_t i = start; i < line.size() && !found; ++i) {
      const auto c = asciiUpper(static_cast<std::uint8_t>(line[i]));
      if (std::find(keys.begin(), keys.end(), c) == keys.end()) found = c;
    }
    if (!found) return std::nullopt;
    keys.push_back(*found);
  }
  return keys;
}

class Menu {
 public:
  Menu(Terminal& term, WindowSpec& window, const Geometry& g, const std::vector<std::string>& lines,
       std::vector<std::uint8_t> keys)
      : term_(term), window_(window), g_(g), lines_(lines), keys_(std::move(keys)) {}

  void run() {
    const int n = static_cast<int>(lines_.size());
    int selected = (window_.result >= 1 && window_.result <= n) ? window_.result : 1;
    window_.result = 0;
    drawLine(selected, true);
    while (window_.result == 0) {
      const int next = react(selected, term_.waitKey());
      if (next != selected) {
        drawLine(selected, false);
        drawLine(next, true);
        selected = next;
      }
    }
  }

 private:
  // Handles one key; returns the line to select, and sets result when a
  // line has been chosen or the menu left with Esc.
  int react(int selected, KeyCode key) {
    if (key >= 0 && key <= 0x7F) key = asciiUpper(static_cast<char>(key));
    const int n = static_cast<int>(lines_.size());
    if (key == keys::MouseClick) return clicked(selected);
    // A double click's first press was a click that chose a line already,
    // here or in the screen before this one, so its second press does
    // nothing: a double click on a line chooses it once, as a click does.
    // The wheel has nothing to move in a menu.
    if (key == keys::Up) return selected > 1 ? selected - 1 : selected;
    if (key == keys::Down) return selected < n ? selected + 1 : selected;
    if (key == keys::Enter) {
      window_.result = static_cast<std::int16_t>(selected);
      return selected;
    }
    if (key == keys::Esc) {
      window_.result = -1;
      return selected;
    }
    if (key < 1 || key > 255) return selected;
    const auto it = std::find(keys_.begin(), keys_.end(), static_cast<std::uint8_t>(key));
    if (it == keys_.end()) return selected;
    const int line = static_cast<int>(it - keys_.begin()) + 1;
    window_.result = static_cast<std::int16_t>(line);
    return line;
  }

  // A click on a line, anywhere between the side borders, chooses it as its
  // key would; a click elsewhere does nothing.
  int clicked(int selected) {
    const MousePosition& at = term_.mouse();
    const int line = at.row - g_.top;
    if (line < 1 || line > static_cast<int>(lines_.size()) || at.column <= g_.left ||
        at.column >= g_.right) {
      return selected;
    }
    window_.result = static_cast<std::int16_t>(line);
    return line;
  }

  void drawLine(int line, bool highlighted) {
    ScreenModel& screen = term_.screen();
    if (highlighted) {
      screen.setColours(window_.highlightFg, window_.highlightBg);
    } else {
      screen.setColours(window_.textFg, window_.textBg);
    }
    screen.writeAt(g_.top + line, g_.left + 2,
                   padded(lines_[static_cast<std::size_t>(line - 1)], g_.width));
  }

  Terminal& term_;
  WindowSpec& window_;
  const Geometry& g_;
  const std::vector<std::string>& lines_;
  std::vector<std::uint8_t> keys_;
};

// Steps after the drawing: wait, run the menu, or return at once.
Outcome interact(Terminal& term, WindowSpec& window, const Geometry& g,
                 const std::vector<std::string>& lines) {
  if (window.mode == WindowMode::WaitForKey) {
    window.result = anyKey(term);
  } else if (window.mode == WindowMode::Menu) {
    auto keys = keyCharacters(lines);
    if (!keys) return fail(term.screen(), NoUniqueMessage);
    Menu(term, window, g, lines, std::move(*keys)).run();
  } else {
    window.result = 0;
  }
  return Outcome::proceed();
}

}  // namespace

Outcome showWindow(Terminal& term, WindowSpec& window, const std::vector<std::string>& lines,
                   std::string_view title, std::string_view footer) {
  ScreenModel& screen = term.screen();
  const int row = screen.row();
  const int col = screen.col();
  if (lines.empty()) return fail(screen, NoLinesMessage);
  const Geometry g = measure(window, lines, title, footer);
  if (g.top < 1 || g.left < 1 || g.bottom > ScreenModel::Rows || g.right > ScreenModel::Cols) {
    return fail(screen, OffScreenMessage);
  }
  if (window.edge < WindowEdge::Blank || window.edge > WindowEdge::Double) {
    return fail(screen, EdgeMessage);
  }

  screen.setCursorVisible(false);
  drawFrame(screen, window, g, lines, EdgeChars[static_cast<std::size_t>(window.edge)]);
  drawLabel(screen, g, g.top, title, window.titleFg, window.titleBg);
  drawLabel(screen, g, g.bottom, footer, window.footerFg, window.footerBg);
  Outcome outcome = interact(term, window, g, lines);
  if (!outcome.proceeds()) return outcome;
  screen.moveTo(row, col);
  return outcome;
}

KeyCode anyKey(Terminal& term) {
  for (;;) {
    const KeyCode key = term.waitKey();
    if (key == keys::MouseClick || !keys::isMouse(key)) return key;
  }
}

}  // namespace talven
