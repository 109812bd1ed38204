#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talven {
namespace {

using Keys = std::vector<KeyCode>;

// Every key the bytes give: first as they arrive, then after a long silence.
Keys decodeAll(const std::string& bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  decoder.feed(bytes, 0);
  Keys out;
  for (KeyCode k = decoder.next(0); k != keys::None; k = decoder.next(0)) out.push_back(k);
  for (KeyCode k = decoder.next(1000); k != keys::None; k = decoder.next(1000)) out.push_back(k);
  return out;
}

struct KeyCase {
  const char* bytes;
  KeyCode key;
};

std::string printable(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x" + std::to_string(c) + " ";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void expectKeys(const std::vector<KeyCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), Keys{c.key}) << "bytes: " << printable(c.bytes);
  }
}

TEST(KeyDecoder, FunctionKeysInEveryForm) {
  expectKeys({
      // xterm and tmux: F1-F4 as SS3, the rest as CSI n ~
      {"\x1bOP", keys::F1},
      {"\x1bOQ", 0x3C00},
      {"\x1bOR", 0x3D00},
      {"\x1bOS", 0x3E00},
      {"\x1b[15~", 0x3F00},
      {"\x1b[17~", 0x4000},
      {"\x1b[18~", 0x4100},
      {"\x1b[19~", 0x4200},
      {"\x1b[20~", 0x4300},
      {"\x1b[21~", keys::F10},
      {"\x1b[23~", keys::F11},
      {"\x1b[24~", keys::F12},
      // older xterm and rxvt forms of F1-F4, CSI forms of SS3 keys
      {"\x1b[11~", keys::F1},
      {"\x1b[14~", 0x3E00},
      {"\x1b[P", keys::F1},
      // Linux console
      {"\x1b[[A", keys::F1},
      {"\x1b[[B", 0x3C00},
      {"\x1b[[C", 0x3D00},
      {"\x1b[[D", 0x3E00},
      {"\x1b[[E", 0x3F00},
  });
  EXPECT_LT(keys::F11, 0);
  EXPECT_EQ(keys::F11, static_cast<KeyCode>(0x8500 - 0x10000));
}

TEST(KeyDecoder, ModifiedFunctionKeys) {
  expectKeys({
      {"\x1b[21;5~", keys::CtrlF10},
      {"\x1b[1;5P", 0x5E00},          // Ctrl-F1
      {"\x1b[15;5~", 0x6200},         // Ctrl-F5
      {"\x1b[1;2P", 0x5400},          // Shift-F1
      {"\x1b[21;2~", 0x5D00},         // Shift-F10
      {"\x1b[1;3P", 0x6800},          // Alt-F1
      {"\x1b[21;3~", 0x7100},         // Alt-F10
      {"\x1b[21;6~", keys::CtrlF10},  // Ctrl wins over Shift
      {"\x1b[23;5~", keys::extended(0x89)},
      {"\x1bO5P", 0x5E00},  // old xterm SS3 with a modifier
      // Linux console Shift-F3..F10
      {"\x1b[25~", 0x5600},
      {"\x1b[34~", 0x5D00},
  });
}

TEST(KeyDecoder, CursorAndEditingKeys) {
  expectKeys({
      {"\x1b[A", keys::Up},
      {"\x1b[B", keys::Down},
      {"\x1b[C", keys::Right},
      {"\x1b[D", keys::Left},
      {"\x1bOA", keys::Up},
      {"\x1bOB", keys::Down},
      {"\x1bOC", keys::Right},
      {"\x1bOD", keys::Left},
      // Home and End: xterm CSI and SS3, tmux/Linux console, rxvt
      {"\x1b[H", keys::Home},
      {"\x1b[F", keys::End},
      {"\x1bOH", keys::Home},
      {"\x1bOF", keys::End},
      {"\x1b[1~", keys::Home},
      {"\x1b[4~", keys::End},
      {"\x1b[7~", keys::Home},
      {"\x1b[8~", keys::End},
      {"\x1b[5~", keys::PageUp},
      {"\x1b[6~", keys::PageDown},
      {"\x1b[2~", keys::Insert},
      {"\x1b[3~", keys::Delete},
      {"\x1b[1;5D", keys::CtrlLeft},
      {"\x1b[1;5C", keys::CtrlRight},
      {"\x1b[1;2D", keys::Left},  // Shift-Left is Left, as on a DOS keyboard
      {"\x1b[1;5H", keys::extended(0x77)},
      {"\x1b[3;5~", keys::extended(0x93)},
      {"\x1b[Z", 0x0F00},  // Shift-Tab
  });
}

TEST(KeyDecoder, PlainAndControlBytes) {
  expectKeys({
      {"\x7f", keys::Backspace},
      {"\x08", keys::Backspace},
      {"\r", keys::Enter},
      {"\n", keys::Enter},
      {"\t", 9},
      {"a", 'a'},
      {"Z", 'Z'},
      {" ", ' '},
      {"~", '~'},
      {"\x01", 1},
      // Alt with a letter or digit: the DOS Alt scan codes
      {"\x1bx", keys::extended(0x2D)},
      {"\x1bQ", keys::extended(0x10)},
      {"\x1b"
       "1",
       keys::extended(0x78)},
  });
}

TEST(KeyDecoder, Utf8TextArrivesAsCodePage437) {
  expectKeys({
      {"\xc3\xa9", 130},      // é
      {"\xc3\x87", 128},      // Ç
      {"\xc3\xb1", 164},      // ñ
      {"\xc3\x9f", 225},      // ß
      {"\xc2\xa0", 255},      // no-break space
      {"\xe2\x96\x91", 176},  // light shade
      {"\xe2\x82\xa7", 158},  // peseta sign
  });
  // Characters the code page lacks, and broken UTF-8, give nothing.
  for (const char* bytes : {"\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc3", "\x80", "\xff", "\xc3("}) {
    const Keys got = decodeAll(bytes);
    const Keys expected = std::string(bytes) == "\xc3(" ? Keys{'('} : Keys{};
    EXPECT_EQ(got, expected) << printable(bytes);
  }
  // A terminal in a Latin-1 locale sends é as one byte.
  EXPECT_EQ(decodeAll("\xe9", false), Keys{130});
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  const std::vector<std::string> unknown = {"\x1b[99~",
                                            "\x1b[?1;2c",
                                            "\x1b[200~",
                                            "\x1b[1;5X",
                                            "\x1b[E",
                                            "\x1b[<0;12;5m",
                                            "\x1b[12;40R",
                                            "\x1bOE",
                                            "\x1b[[Z",
                                            "\x1b[4 q",
                                            "\x1b[1;2;3;4;5;6;7;8;9;10;11;12A",
                                            "\x1b\xc3\xa9"};
  for (const auto& bytes : unknown) {
    EXPECT_EQ(decodeAll(bytes + "k"), Keys{'k'}) << printable(bytes);
  }
  // A sequence cut short by a new ESC: the rest decodes normally.
  EXPECT_EQ(decodeAll("\x1b[1;\x1b[A"), Keys{keys::Up});
  // A sequence that never ends leaks nothing.
  EXPECT_EQ(decodeAll("\x1b[" + std::string(100, '1') + "x"), Keys{'x'});
}

TEST(KeyDecoder, LoneEscNeedsSilence) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 100);
  EXPECT_EQ(decoder.next(100), keys::None);
  EXPECT_EQ(decoder.msUntilTimeout(110), 15);
  EXPECT_EQ(decoder.next(124), keys::None);
  EXPECT_EQ(decoder.next(125), keys::Esc);
  EXPECT_EQ(decoder.msUntilTimeout(125), -1);

  // Two Esc presses in one read are two keys; an Esc before a sequence too.
  EXPECT_EQ(decodeAll("\x1b\x1b"), (Keys{keys::Esc, keys::Esc}));
  EXPECT_EQ(decodeAll("\x1b\x1b[A"), (Keys{keys::Esc, keys::Up}));
  // Unfinished sequences at the timeout: ESC O is Alt-O, the rest vanish.
  EXPECT_EQ(decodeAll("\x1bO"), Keys{keys::extended(0x18)});
  EXPECT_EQ(decodeAll("\x1b["), Keys{});
  EXPECT_EQ(decodeAll("\x1b[2"), Keys{});
  EXPECT_EQ(decodeAll("\x1b[["), Keys{});
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  const std::vector<KeyCase> cases = {
      {"\x1b[21;5~", keys::CtrlF10},
      {"\x1bOP", keys::F1},
      {"\x1b[[C", 0x3D00},
      {"\x1b[1;5D", keys::CtrlLeft},
      {"\xe2\x96\x93", 178},
      {"\x1b[3~", keys::Delete},
      {"\x1b[<0;12;5M", keys::MouseClick},
      {"\x1b[<65;80;25M", keys::WheelDown},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    // Every split into two pieces, the second 10 ms after the first.
    for (std::size_t at = 1; at < bytes.size(); ++at) {
      KeyDecoder decoder;
      decoder.feed(bytes.substr(0, at), 0);
      EXPECT_EQ(decoder.next(5), keys::None) << printable(bytes) << " split at " << at;
      decoder.feed(bytes.substr(at), 10);
      EXPECT_EQ(decoder.next(10), c.key) << printable(bytes) << " split at " << at;
      EXPECT_EQ(decoder.next(1000), keys::None);
    }
    // One byte at a time, 5 ms apart.
    KeyDecoder decoder;
    Keys got;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      decoder.feed(bytes.substr(i, 1), static_cast<std::int64_t>(5 * i));
      for (KeyCode k = decoder.next(static_cast<std::int64_t>(5 * i)); k != keys::None;
           k = decoder.next(static_cast<std::int64_t>(5 * i)))
        got.push_back(k);
    }
    EXPECT_EQ(got, Keys{c.key}) << printable(bytes) << " byte by byte";
  }
}

TEST(KeyDecoder, KeysInOneReadComeInOrder) {
  EXPECT_EQ(decodeAll("ab\x1b[A\r\x1bOP\x7f"),
            (Keys{'a', 'b', keys::Up, keys::Enter, keys::F1, keys::Backspace}));
}

// SGR mouse reports: ESC [ < button ; column ; row, then M for a press or m
// for a release.
std::string report(int button, int column, int row, char final = 'M') {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + final;
}

TEST(KeyDecoder, MouseReports) {
  struct Case {
    std::string bytes;
    Keys keys;              // before the 'k' typed after them
    MousePosition at = {};  // of the last mouse key
  };
  const Case cases[] = {
      // Left presses and the wheel, on the picture's corners; releases add nothing
      {report(0, 12, 5), {keys::MouseClick}, {5, 12}},
      {report(0, 12, 5) + report(0, 12, 5, 'm'), {keys::MouseClick}, {5, 12}},
      {report(0, 1, 1), {keys::MouseClick}, {1, 1}},
      {report(0, 80, 25), {keys::MouseClick}, {25, 80}},
      {report(64, 1, 25), {keys::WheelUp}, {25, 1}},
      {report(65, 80, 1), {keys::WheelDown}, {1, 80}},
      {report(0, 3, 4) + report(64, 7, 8), {keys::MouseClick, keys::WheelUp}, {8, 7}},
      // Outside the 25x80 picture, in a larger terminal
      {report(0, 81, 25), {}},
      {report(0, 80, 26), {}},
      {report(64, 200, 1), {}},
      {report(65, 1, 60), {}},
      // Releases, other buttons, modifiers, motion
      {report(0, 12, 5, 'm'), {}},
      {report(2, 12, 5, 'm'), {}},
      {report(1, 12, 5), {}},
      {report(2, 12, 5), {}},
      {report(3, 12, 5), {}},
      {report(66, 12, 5), {}},
      {report(67, 12, 5), {}},
      {report(128, 12, 5), {}},
      {report(4, 12, 5), {}},
      {report(8, 12, 5), {}},
      {report(16, 12, 5), {}},
      {report(80, 12, 5), {}},
      {report(32, 12, 5), {}},
      {report(35, 12, 5), {}},
      // Malformed reports
      {"\x1b[<0;12M", {}},
      {"\x1b[<0;12;5;1M", {}},
      {"\x1b[<0;;5M", {}},
      {"\x1b[<;12;5M", {}},
      {"\x1b[<0;12;M", {}},
      {"\x1b[<M", {}},
      {"\x1b[<0;0;5M", {}},
      {"\x1b[<0;12;0M", {}},
      {"\x1b[<0:1;12;5M", {}},
      {"\x1b[<<0;12;5M", {}},
      {"\x1b[<0;12;5~", {}},
      {"\x1b[<0;12;5A", {}},
      {"\x1b[<0;12;5 M", {}},
      {"\x1b[0;12;5M", {}},
      {"\x1b[<0;99999999;5M", {}},
      // The old X10 form: ESC [ M and three bytes of any value
      {"\x1b[M !!", {}},
      {"\x1b[M\xff\xff\xff", {}},
      {"\x1b[M#~~", {}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    decoder.feed(c.bytes + "k", 0);
    Keys got;
    for (KeyCode k = decoder.next(0); k != keys::None; k = decoder.next(0)) got.push_back(k);
    Keys expected = c.keys;
    expected.push_back('k');
    EXPECT_EQ(got, expected) << printable(c.bytes);
    if (!c.keys.empty()) {
      EXPECT_EQ(decoder.mouse(), c.at) << printable(c.bytes);
    }
  }
  // An X10 report cut short is swallowed at the timeout, with nothing typed.
  EXPECT_EQ(decodeAll("\x1b[M !"), Keys{});
}

// A second left press on the same cell sooner than 400 ms after the press
// before it is a double click, each press counted from the time it was fed.
TEST(KeyDecoder, DoubleClicks) {
  struct Feed {
    std::int64_t ms;
    std::string bytes;
    bool take = true;  // keys taken out right after this feed
  };
  struct Case {
    const char* what;
    std::vector<Feed> feeds;
    Keys keys;
  };
  const std::string press = report(0, 10, 5);
  const std::string release = report(0, 10, 5, 'm');
  const Case cases[] = {
      {"399 ms apart", {{0, press}, {399, press}}, {keys::MouseClick, keys::MouseDoubleClick}},
      {"400 ms apart", {{0, press}, {400, press}}, {keys::MouseClick, keys::MouseClick}},
      {"with the releases",
       {{0, press}, {80, release}, {300, press}, {380, release}},
       {keys::MouseClick, keys::MouseDoubleClick}},
      {"in one read", {{0, press + release + press}}, {keys::MouseClick, keys::MouseDoubleClick}},
      {"the next column",
       {{0, press}, {100, report(0, 11, 5)}},
       {keys::MouseClick, keys::MouseClick}},
      {"the next row", {{0, press}, {100, report(0, 10, 6)}}, {keys::MouseClick, keys::MouseClick}},
      {"a quick run of presses",
       {{0, press}, {300, press}, {600, press}},
       {keys::MouseClick, keys::MouseDoubleClick, keys::MouseDoubleClick}},
      {"a slow press after a double click",
       {{0, press}, {100, press}, {500, press}},
       {keys::MouseClick, keys::MouseDoubleClick, keys::MouseClick}},
      {"a right press between",
       {{0, press}, {100, report(2, 10, 5)}, {200, press}},
       {keys::MouseClick, keys::MouseClick}},
      {"a wheel turn between",
       {{0, press}, {100, report(64, 10, 5)}, {200, press}},
       {keys::MouseClick, keys::WheelUp, keys::MouseClick}},
      {"a press outside the picture between",
       {{0, press}, {100, report(0, 10, 30)}, {200, press}},
       {keys::MouseClick, keys::MouseClick}},
      {"a key between",
       {{0, press}, {100, "x"}, {200, press}},
       {keys::MouseClick, 'x', keys::MouseDoubleClick}},
      {"taken out late: the time it was fed counts",
       {{0, press}, {300, press, false}, {900, "x"}},
       {keys::MouseClick, keys::MouseDoubleClick, 'x'}},
      {"fed late",
       {{0, press}, {250, "x", false}, {450, press}},
       {keys::MouseClick, 'x', keys::MouseClick}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    Keys got;
    for (const Feed& f : c.feeds) {
      decoder.feed(f.bytes, f.ms);
      if (!f.take) continue;
      for (KeyCode k = decoder.next(f.ms); k != keys::None; k = decoder.next(f.ms))
        got.push_back(k);
    }
    EXPECT_EQ(got, c.keys) << c.what;
  }
}

}  // namespace
}  // namespace talven
