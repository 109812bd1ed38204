#include "platform/ansi_renderer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/cp437.h"

namespace talven {
namespace {

constexpr int Rows = ScreenModel::Rows;
constexpr int Cols = ScreenModel::Cols;

// DOS numbers colours blue-green-red from bit 0, ANSI red-green-blue.
int ansiColour(int dos) {
  return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2);
}

std::string csi(const std::string& params, char final) {
  return "\x1b[" + params + final;
}

void appendParam(std::string& params, int value) {
  if (!params.empty()) params += ';';
  params += std::to_string(value);
}

// The notice for a terminal of cols x rows that is too small for the
// picture: its lines, each at most cols wide and at most rows of them. One
// line where it fits; else a line for the size found and one for the size
// needed, each cut into as many words a line as fit.
std::vector<std::string> tooSmallNotice(int cols, int rows) {
  const std::string found =
      "Terminal too small: " + std::to_string(cols) + "x" + std::to_string(rows) + ",";
  const std::string needed =
      "TALVEN needs at least " + std::to_string(Cols) + "x" + std::to_string(Rows);
  std::vector<std::string> lines;
  if (cols <= 0 || rows <= 0) return lines;
  if (static_cast<int>(found.size() + 1 + needed.size()) <= cols) {
    lines.push_back(found + " " + needed);
  } else {
    // A word wider than the terminal is cut.
    const auto width = static_cast<std::size_t>(cols);
    for (const std::string& part : {found, needed}) {
      std::string line;
      std::size_t start = 0;
      while (start < part.size()) {
        std::size_t end = part.find(' ', start);
        if (end == std::string::npos) end = part.size();
        const std::string word = part.substr(start, std::min(end - start, width));
        if (!line.empty() && line.size() + 1 + word.size() > width) {
          lines.push_back(line);
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
      }
      lines.push_back(line);
    }
  }
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

}  // namespace

AnsiRenderer::Attr AnsiRenderer::attrOf(const Cell& cell) const {
  Attr a;
  a.fg = ansiColour(cell.fg & 7);
  a.bright = (cell.fg & 8) != 0;
  a.blink = caps_.blink && (cell.fg & 16) != 0;
  a.bg = ansiColour(cell.bg & 7);
  return a;
}

std::string AnsiRenderer::sgr(const Cell& cell) const {
  const Attr a = attrOf(cell);
  const bool sixteen = caps_.colours >= 16;
  std::string params = "0";
  if (a.bright && !sixteen) appendParam(params, 1);
  if (a.blink) appendParam(params, 5);
  appendParam(params, (a.bright && sixteen ? 90 : 30) + a.fg);
  appendParam(params, 40 + a.bg);
  return csi(params, 'm');
}

void AnsiRenderer::setAttr(std::string& out, const Attr& a) {
  if (attrKnown_ && a == attr_) return;
  const bool sixteen = caps_.colours >= 16;
  std::string params;
  if (!attrKnown_) {
    params = "0";
    if (a.bright && !sixteen) appendParam(params, 1);
    if (a.blink) appendParam(params, 5);
  } else {
    if (!sixteen && a.bright != attr_.bright) appendParam(params, a.bright ? 1 : 22);
    if (a.blink != attr_.blink) appendParam(params, a.blink ? 5 : 25);
  }
  const bool fgChanged = !attrKnown_ || a.fg != attr_.fg || (sixteen && a.bright != attr_.bright);
  if (fgChanged) appendParam(params, (a.bright && sixteen ? 90 : 30) + a.fg);
  if (!attrKnown_ || a.bg != attr_.bg) appendParam(params, 40 + a.bg);
  out += csi(params, 'm');
  attr_ = a;
  attrKnown_ = true;
}

void AnsiRenderer::moveTo(std::string& out, int row, int col) {
  if (row == curRow_ && col == curCol_) return;
  std::string best;
  if (col == 1) {
    best = row == 1 ? csi("", 'H') : csi(std::to_string(row), 'H');
  } else {
    best = csi(std::to_string(row) + ";" + std::to_string(col), 'H');
  }
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (row == curRow_ && curCol_ >= 1 && curCol_ <= Cols && col > curCol_) {
    const int n = col - curCol_;
    consider(n == 1 ? csi("", 'C') : csi(std::to_string(n), 'C'));
  }
  if (curRow_ >= 1 && col == 1) {
    if (row == curRow_) consider("\r");
    if (row == curRow_ + 1) consider("\r\n");
  }
  out += best;
  curRow_ = row;
  curCol_ = col;
}

void AnsiRenderer::sendCell(std::string& out, int row, int col, const Cell& cell) {
  moveTo(out, row, col);
  setAttr(out, attrOf(cell));
  if (caps_.utf8) {
    out += cp437::utf8(cell.ch);
  } else {
    out += cp437::ascii(cell.ch);
  }
  ++curCol_;
  shown_[static_cast<std::size_t>((row - 1) * Cols + (col - 1))] = cell;
}

std::string AnsiRenderer::shapeBytes(CursorShape shape) const {
  const bool underline = shape == CursorShape::Underline;
  if (caps_.linuxConsole) return underline ? "\x1b[?2c" : "\x1b[?6c";
  return underline ? "\x1b[4 q" : "\x1b[2 q";
}

void AnsiRenderer::sendCursor(std::string& out, const ScreenModel& model) {
  if (!model.cursorVisible()) {
    if (cursorShown_) out += "\x1b[?25l";
    cursorShown_ = false;
    return;
  }
  if (!shapeKnown_ || shape_ != model.cursorShape()) {
    out += shapeBytes(model.cursorShape());
    shape_ = model.cursorShape();
    shapeKnown_ = true;
  }
  moveTo(out, model.row(), model.col());
  if (!cursorShown_) out += "\x1b[?25h";
  cursorShown_ = true;
}

std::string AnsiRenderer::render(const ScreenModel& model) {
  // A picture wider or taller than the terminal would wrap into a garble.
  if (terminalTooSmall()) return renderNotice();
  noticeShown_ = false;
  std::string out;
  const bool full = !valid_;
  if (full) {
    // The terminal's state is unknown: start from a cleared screen, the
    // cursor at home and hidden while the cells are drawn.
    out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    curRow_ = curCol_ = 1;
    attrKnown_ = false;
    cursorShown_ = false;
    shapeKnown_ = false;
  }
  for (int r = 1; r <= Rows; ++r) {
    for (int c = 1; c <= Cols; ++c) {
      const Cell& cell = model.cell(r, c);
      if (!full && shown_[static_cast<std::size_t>((r - 1) * Cols + (c - 1))] == cell) continue;
      // The cursor would jump about while the cells are drawn.
      if (cursorShown_) out += "\x1b[?25l";
      cursorShown_ = false;
      sendCell(out, r, c, cell);
    }
  }
  valid_ = true;
  sendCursor(out, model);
  lastTextRow_ = lastTextRowShown();
  return out;
}

void AnsiRenderer::setTerminalSize(int cols, int rows) {
  if (cols == termCols_ && rows == termRows_) return;
  termCols_ = cols;
  termRows_ = rows;
  invalidate();
}

int AnsiRenderer::lastTextRowShown() const {
  for (int r = Rows; r >= 1; --r) {
    for (int c = 1; c <= Cols; ++c) {
      // Byte 0 and 255 are drawn as blanks too.
      const std::uint8_t ch = shown_[static_cast<std::size_t>((r - 1) * Cols + (c - 1))].ch;
      if (ch != ' ' && ch != 0 && ch != 255) return r;
    }
  }
  return 0;
}

std::string AnsiRenderer::renderNotice() {
  if (noticeShown_) return "";
  const std::vector<std::string> lines = tooSmallNotice(termCols_, termRows_);
  // In the terminal's own colours on a cleared screen, without a cursor.
  std::string out = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  const int top = (termRows_ - static_cast<int>(lines.size())) / 2 + 1;
  int row = top;
  for (const std::string& line : lines) {
    const int col = (termCols_ - static_cast<int>(line.size())) / 2 + 1;
    out += csi(std::to_string(row) + ";" + std::to_string(col), 'H') + line;
    ++row;
  }
  noticeShown_ = true;
  noticeLastRow_ = lines.empty() ? 0 : row - 1;
  // The picture comes back whole once there is room for it.
  valid_ = false;
  cursorShown_ = false;
  return out;
}

std::string AnsiRenderer::restoreBytes() const {
  std::string out = "\x1b[0m\x1b[?25h";
  out += caps_.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
  const int lastText = noticeShown_ ? noticeLastRow_ : lastTextRow_;
  const int bottom = noticeShown_ ? termRows_ : Rows;
  if (bottom >= 1 && lastText >= bottom) {
    // No free row under the text: a line feed on the bottom row makes one.
    out += "\x1b[" + std::to_string(bottom) + ";1H\r\n";
  } else {
    out += "\x1b[" + std::to_string(lastText + 1) + ";1H";
  }
  return out;
}

}  // namespace talven
