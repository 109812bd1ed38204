// A small program for the end-to-end tests of the real terminal: draws a
// screen, shows the code of every key pressed and ends on q. With the
// argument "meter" it first steps a meter 65,535 times, as a long pass does.

#include <cstdio>
#include <string>

#include "platform/real_terminal.h"

namespace {

void drawScreen(talven::ScreenModel& s) {
  s.setColours(7, 0);
  s.clear();
  s.setColours(15, 1);
  s.writeAt(1, 1, " TERMINAL DEMO ");
  s.setColours(14, 0);
  s.writeAt(3, 5, "\xda\xc4\xc4\xc4\xc4\xbf");
  s.writeAt(4, 5, "\xb3 ok \xb3");
  s.writeAt(5, 5, "\xc0\xc4\xc4\xc4\xc4\xd9");
  s.setColours(30, 4);
  s.writeAt(7, 10, "W A R N I N G ! ! !");
  s.setColours(7, 0);
  s.writeAt(12, 1, "Last key: none");
  s.writeAt(25, 1, "BOTTOM ROW");
  s.writeAt(25, 80, "#");
}

void runMeter(talven::RealTerminal& t) {
  auto& s = t.screen();
  constexpr int Steps = 65535;
  for (int i = 1; i <= Steps; ++i) {
    s.setColours(7, 0);
    s.moveTo(20, 1);
    s.write(std::to_string(100 * i / Steps) + "%");
    t.present();
  }
  t.flush();
  s.writeAt(21, 1, "Meter done");
}

}  // namespace

int main(int argc, char** argv) {
  std::string whyNot;
  auto terminal = talven::RealTerminal::open(whyNot);
  if (!terminal) {
    std::fprintf(stderr, "terminal_demo: %s\n", whyNot.c_str());
    return 1;
  }
  auto& s = terminal->screen();
  drawScreen(s);
  if (argc > 1 && std::string(argv[1]) == "meter") runMeter(*terminal);
  for (;;) {
    const talven::KeyCode key = terminal->waitKey();
    if (key == 'q') break;
    s.setColours(7, 0);
    s.writeAt(12, 1, "Last key: [" + std::to_string(key) + "]       ");
    s.moveTo(12, 11);
  }
  terminal->restore();
  return 0;
}
