#pragma once

#include <ostream>

#include "platform/key_code.h"
#include "platform/screen_model.h"

namespace talven {

// A cell of the 25x80 picture, both counted from 1.
struct MousePosition {
  int row = 0;
  int column = 0;
  bool operator==(const MousePosition&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const MousePosition& at) {
  return out << "row " << at.row << ", column " << at.column;
}

// The console the program runs on: a 25x80 screen model that everything
// draws into, the keyboard and the tone. The real terminal copies the model
// to the user's terminal; the virtual one in test_support lets tests read it.
class Terminal {
 public:
  virtual ~Terminal() = default;

  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }

  // Sends what changed in the model, at most about 60 times a second; cheap
  // enough to call after every progress step.
  virtual void present() = 0;
  // Sends what changed in the model now.
  virtual void flush() = 0;
  // A waiting key, or keys::None at once when there is none.
  virtual KeyCode pollKey() = 0;
  // A key that is already waiting, at once; otherwise flushes, then blocks
  // until a key comes and returns it.
  virtual KeyCode waitKey() = 0;
  // The short tone of the line editor.
  virtual void beep() = 0;

  // Where the last mouse key (keys::isMouse) that waitKey or pollKey
  // returned happened; always a cell of the picture.
  const MousePosition& mouse() const { return mouse_; }

 protected:
  ScreenModel screen_;
  MousePosition mouse_;
};

}  // namespace talven
