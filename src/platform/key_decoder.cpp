#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/cp437.h"
#include "platform/screen_model.h"

namespace talven {
namespace {

// The keys that come as escape sequences, with the DOS scan codes of their
// plain, Shift, Ctrl and Alt forms.
enum class Named { Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete, F1 };

struct ScanCodes {
  int plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 10> EditingScans = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PageUp
    {0x51, 0x51, 0x76, 0xA1},  // PageDown
    {0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x93, 0xA3},  // Delete
}};

// A key named by a sequence: an editing key, or function key number 1-12.
struct KeyId {
  Named named;
  int function = 0;
  bool shifted = false;  // the Linux console sends Shift-F3..F10 as keys of their own
};

ScanCodes scansOf(const KeyId& id) {
  if (id.named != Named::F1) return EditingScans[static_cast<std::size_t>(id.named)];
  const int f = id.function;
  if (f <= 10) return {0x3A + f, 0x53 + f, 0x5D + f, 0x67 + f};
  return f == 11 ? ScanCodes{0x85, 0x87, 0x89, 0x8B} : ScanCodes{0x86, 0x88, 0x8A, 0x8C};
}

// modifier: the xterm parameter, 1 + (Shift 1 | Alt 2 | Ctrl 4). When
// several are held, Ctrl wins over Alt and Alt over Shift, as the DOS
// keyboard gives one scan code per press.
KeyCode keyFor(const KeyId& id, int modifier) {
  const int bits = std::max(modifier - 1, 0) | (id.shifted ? 1 : 0);
  const ScanCodes s = scansOf(id);
  if (bits & 4) return keys::extended(s.ctrl);
  if (bits & 2) return keys::extended(s.alt);
  if (bits & 1) return keys::extended(s.shift);
  return keys::extended(s.plain);
}

constexpr KeyId fn(int f, bool shifted = false) {
  return KeyId{Named::F1, f, shifted};
}
constexpr KeyId ed(Named n) {
  return KeyId{n, 0, false};
}

struct TildeEntry {
  int number;
  KeyId id;
};

// CSI n ~ (and CSI n ; m ~).
constexpr std::array<TildeEntry, 28> TildeKeys = {{
    {1, ed(Named::Home)},
    {2, ed(Named::Insert)},
    {3, ed(Named::Delete)},
    {4, ed(Named::End)},
    {5, ed(Named::PageUp)},
    {6, ed(Named::PageDown)},
    {7, ed(Named::Home)},
    {8, ed(Named::End)},
    {11, fn(1)},
    {12, fn(2)},
    {13, fn(3)},
    {14, fn(4)},
    {15, fn(5)},
    {17, fn(6)},
    {18, fn(7)},
    {19, fn(8)},
    {20, fn(9)},
    {21, fn(10)},
    {23, fn(11)},
    {24, fn(12)},
    {25, fn(3, true)},
    {26, fn(4, true)},
    {28, fn(5, true)},
    {29, fn(6, true)},
    {31, fn(7, true)},
    {32, fn(8, true)},
    {33, fn(9, true)},
    {34, fn(10, true)},
}};

struct LetterEntry {
  char letter;
  KeyId id;
};

// CSI X, CSI 1 ; m X and SS3 X.
constexpr std::array<LetterEntry, 10> LetterKeys = {{
    {'A', ed(Named::Up)},
    {'B', ed(Named::Down)},
    {'C', ed(Named::Right)},
    {'D', ed(Named::Left)},
    {'H', ed(Named::Home)},
    {'F', ed(Named::End)},
    {'P', fn(1)},
    {'Q', fn(2)},
    {'R', fn(3)},
    {'S', fn(4)},
}};

constexpr KeyCode ShiftTab = 0x0F00;

KeyCode letterKey(char letter, int modifier) {
  if (letter == 'Z') return ShiftTab;
  for (const auto& e : LetterKeys) {
    if (e.letter == letter) return keyFor(e.id, modifier);
  }
  return keys::None;
}

KeyCode tildeKey(int number, int modifier) {
  for (const auto& e : TildeKeys) {
    if (e.number == number) return keyFor(e.id, modifier);
  }
  return keys::None;
}

// Alt with a letter or digit: the DOS scan codes of those keys.
KeyCode altKey(unsigned char c) {
  static constexpr std::string_view Rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int RowStarts[] = {0x10, 0x1E, 0x2C};
  const unsigned char lower = asciiLower(c);
  for (int r = 0; r < 3; ++r) {
    const auto at = Rows[r].find(static_cast<char>(lower));
    if (at != std::string_view::npos) return keys::extended(RowStarts[r] + static_cast<int>(at));
  }
  if (c >= '1' && c <= '9') return keys::extended(0x78 + (c - '1'));
  if (c == '0') return keys::extended(0x81);
  return keys::None;
}

// The numbers of a parameter string such as "21;5"; false for anything but
// digits and semicolons (private parameters, which no key uses).
bool parseParams(std::string_view text, std::vector<int>& out) {
  int value = 0;
  for (char c : text) {
    if (c == ';') {
      out.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 9999);
    } else {
      return false;
    }
  }
  if (!text.empty()) out.push_back(value);
  return true;
}

constexpr std::size_t MaxSequence = 64;

struct Sequence {
  std::size_t used = 0;  // 0: unfinished
  bool broken = false;   // cut short by a byte that cannot be in it
  std::string_view params;
  std::string_view intermediates;
  char final = 0;
};

// An ECMA-48 control sequence body from `start`: parameter bytes,
// intermediate bytes, one final byte.
Sequence scanSequence(std::string_view b, std::size_t start) {
  Sequence s;
  std::size_t i = start;
  while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  s.params = b.substr(start, i - start);
  const std::size_t mid = i;
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  s.intermediates = b.substr(mid, i - mid);
  if (i >= MaxSequence) {
    s.used = i;
    s.broken = true;
  } else if (i < b.size()) {
    const auto c = static_cast<unsigned char>(b[i]);
    s.broken = c < 0x40 || c > 0x7E;
    s.final = static_cast<char>(c);
    s.used = s.broken ? i : i + 1;
  }
  return s;
}

KeyCode sequenceKey(const Sequence& s, bool ss3) {
  std::vector<int> p;
  if (s.broken || !s.intermediates.empty() || !parseParams(s.params, p)) return keys::None;
  // Keys carry a number and a modifier at most; longer lists are reports.
  if (p.size() > 2) return keys::None;
  if (s.final == '~' && !ss3) {
    if (p.empty()) return keys::None;
    return tildeKey(p[0], p.size() > 1 ? p[1] : 1);
  }
  // CSI 1 ; m X, and the older SS3 m X.
  int modifier = 1;
  if (p.size() == 2) {
    if (p[0] != 1 || ss3) return keys::None;
    modifier = p[1];
  } else if (p.size() == 1) {
    if (!ss3) return p[0] == 1 ? letterKey(s.final, 1) : keys::None;
    modifier = p[0];
  }
  return letterKey(s.final, modifier);
}

struct MouseReport {
  bool press = false;  // a button went down or the wheel turned
  KeyCode key = keys::None;
  MousePosition at;
};

// An SGR mouse report, CSI < b ; x ; y M (m for a release). The button code
// b is 0-2 for the left, middle and right buttons and 64-65 for the wheel,
// plus 4, 8 and 16 with Shift, Alt and Ctrl held and 32 for a motion; x and
// y are the column and the row, from 1. Only a plain left press and a plain
// wheel turn inside the picture become keys.
MouseReport mouseReport(const Sequence& s) {
  MouseReport r;
  if (s.broken || !s.intermediates.empty() || (s.final != 'M' && s.final != 'm')) return r;
  const std::string_view fields = s.params.substr(1);
  if (fields.empty() || fields.front() == ';' || fields.back() == ';' ||
      fields.find(";;") != std::string_view::npos) {
    return r;
  }
  std::vector<int> p;
  if (!parseParams(fields, p) || p.size() != 3 || p[1] < 1 || p[2] < 1) return r;
  constexpr int Motion = 32;
  if (s.final == 'm' || (p[0] & Motion) != 0) return r;
  r.press = true;
  r.at = {p[2], p[1]};
  if (r.at.row > ScreenModel::Rows || r.at.column > ScreenModel::Cols) return r;
  if (p[0] == 0) r.key = keys::MouseClick;
  if (p[0] == 64) r.key = keys::WheelUp;
  if (p[0] == 65) r.key = keys::WheelDown;
  return r;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  pending_ += bytes;
  arrivals_.push_back({bytes.size(), nowMs});
  lastByteMs_ = nowMs;
}

KeyCode KeyDecoder::next(std::int64_t nowMs) {
  while (!pending_.empty()) {
    const bool final = nowMs - lastByteMs_ >= EscTimeoutMs;
    const Step step = decode(pending_, final);
    if (step.used == 0) return keys::None;
    const std::int64_t fedMs = consume(step.used);
    const KeyCode key = step.mousePress ? mouseKey(step, fedMs) : step.key;
    if (key != keys::None) return key;
  }
  return keys::None;
}

// Takes bytes off the front; returns the time the last of them was fed.
std::int64_t KeyDecoder::consume(std::size_t used) {
  pending_.erase(0, used);
  std::int64_t fedMs = lastByteMs_;
  while (used > 0) {
    Arrival& a = arrivals_.front();
    fedMs = a.ms;
    const std::size_t n = std::min(used, a.bytes);
    a.bytes -= n;
    used -= n;
    if (a.bytes == 0) arrivals_.pop_front();
  }
  return fedMs;
}

// A left press on the cell of the press just before it, sooner than
// DoubleClickMs after it, is a double click; so is each further one of a
// quick run on that cell, so that a run of presses is never taken for a new
// single click. Any other press or wheel turn ends the run.
KeyCode KeyDecoder::mouseKey(const Step& step, std::int64_t ms) {
  KeyCode key = step.key;
  if (key == keys::MouseClick && pressPending_ && step.at == pressAt_ &&
      ms - pressMs_ < DoubleClickMs) {
    key = keys::MouseDoubleClick;
  }
  pressPending_ = step.key == keys::MouseClick;
  pressAt_ = step.at;
  pressMs_ = ms;
  if (key != keys::None) mouse_ = step.at;
  return key;
}

std::int64_t KeyDecoder::msUntilTimeout(std::int64_t nowMs) const {
  if (pending_.empty()) return -1;
  return std::max<std::int64_t>(0, lastByteMs_ + EscTimeoutMs - nowMs);
}

KeyDecoder::Step KeyDecoder::decode(std::string_view bytes, bool final) const {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b == 0x1B) return decodeEscape(bytes, final);
  if (b >= 0x80) return decodeText(bytes, final);
  switch (b) {
    case 0x00:
      return {1, keys::None};
    case 0x7F:
    case 0x08:
      return {1, keys::Backspace};
    case '\r':
    case '\n':
      return {1, keys::Enter};
    default:
      return {1, static_cast<KeyCode>(b)};
  }
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::string_view bytes, bool final) const {
  if (bytes.size() == 1) return final ? Step{1, keys::Esc} : Step{};
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (b1 == 0x1B) return {1, keys::Esc};
  if (b1 == '[' && bytes.size() >= 3 && bytes[2] == '[') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (bytes.size() == 3) return final ? Step{3, keys::None} : Step{};
    const char c = bytes[3];
    if (c >= 'A' && c <= 'E') return {4, keyFor(fn(c - 'A' + 1), 1)};
    return {c >= 0x40 && c <= 0x7E ? std::size_t{4} : std::size_t{3}, keys::None};
  }
  if (b1 == '[' && bytes.size() >= 3 && bytes[2] == 'M') {
    // The old X10 mouse report, ESC [ M and three bytes of any value: never
    // asked for, but a terminal without SGR reports may send it.
    constexpr std::size_t X10Size = 6;
    if (bytes.size() >= X10Size) return {X10Size, keys::None};
    return final ? Step{bytes.size(), keys::None} : Step{};
  }
  if (b1 == '[' || b1 == 'O') {
    const Sequence s = scanSequence(bytes, 2);
    if (s.used == 0) {
      // Unfinished: wait for the rest; after the timeout ESC O alone is Alt-O.
      if (!final) return {};
      if (b1 == 'O' && bytes.size() == 2) return {2, altKey(b1)};
      return {bytes.size(), keys::None};
    }
    if (b1 == '[' && s.params.starts_with('<')) {
      const MouseReport report = mouseReport(s);
      return {s.used, report.key, report.press, report.at};
    }
    return {s.used, sequenceKey(s, b1 == 'O')};
  }
  if (b1 < 0x80) return {2, altKey(b1)};
  // Alt with a non-ASCII character: no DOS key, swallowed with its bytes.
  const Step text = decodeText(bytes.substr(1), final);
  return text.used == 0 ? Step{} : Step{1 + text.used, keys::None};
}

KeyDecoder::Step KeyDecoder::decodeText(std::string_view bytes, bool final) const {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  auto asKey = [](char32_t ch) {
    const int code = cp437::fromUnicode(ch);
    return code < 0 ? keys::None : static_cast<KeyCode>(code);
  };
  if (!utf8_) return {1, asKey(lead)};
  std::size_t extra = 0;
  if (lead >= 0xC2 && lead < 0xE0)
    extra = 1;
  else if (lead >= 0xE0 && lead < 0xF0)
    extra = 2;
  else if (lead >= 0xF0 && lead < 0xF5)
    extra = 3;
  else
    return {1, keys::None};
  char32_t ch = lead & (0x3F >> extra);
  for (std::size_t i = 1; i <= extra; ++i) {
    if (i >= bytes.size()) return final ? Step{bytes.size(), keys::None} : Step{};
    const auto c = static_cast<unsigned char>(bytes[i]);
    if ((c & 0xC0) != 0x80) return {i, keys::None};
    ch = (ch << 6) | (c & 0x3F);
  }
  return {1 + extra, asKey(ch)};
}

}  // namespace talven
