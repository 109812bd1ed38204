#pragma once

#include <iosfwd>
#include <string>
#include <utility>

namespace talven {

// What a phase hands back to the main sequence. Library code never ends the
// process: an end travels back to main as one of these, so every way the
// program ends can be run inside a test.
class [[nodiscard]] Outcome {
 public:
  enum class Kind {
    Proceed,     // go on with the next step
    CommonExit,  // orderly end: colours 7 on 0, last screen kept
    Silent,      // end without resetting the colours (what is shown stays)
    Failure,     // a failed file operation: show the message, then end
  };

  static Outcome proceed() { return Outcome(Kind::Proceed, {}); }
  static Outcome commonExit() { return Outcome(Kind::CommonExit, {}); }
  static Outcome silent() { return Outcome(Kind::Silent, {}); }
  // message: one or more lines separated by '\n', naming the file and the
  // system's reason.
  static Outcome failure(std::string message) { return Outcome(Kind::Failure, std::move(message)); }

  Kind kind() const { return kind_; }
  bool proceeds() const { return kind_ == Kind::Proceed; }
  const std::string& message() const { return message_; }
  bool operator==(const Outcome&) const = default;

 private:
  Outcome(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// How a test failure shows an outcome: its kind, and a failure's message.
void PrintTo(Outcome::Kind kind, std::ostream* out);
void PrintTo(const Outcome& outcome, std::ostream* out);

}  // namespace talven
