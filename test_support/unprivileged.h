#pragma once

#include <functional>
#include <string>

namespace talven::testing {

// What a check run in another process gave back.
struct ChildResult {
  bool ran = false;          // the check ran to its end as an ordinary user
  bool unavailable = false;  // the system would not let the child become one
  std::string output;        // what it returned, when it ran
  std::string problem;       // why it did not, when it did not
};

// Runs check in a child process that file permissions bind. The superuser
// ignores them, so as root the child first becomes nobody (65534:65534,
// without supplementary groups); anyone else runs the check as themselves.
// Whatever the check touches must be reachable by that user. The child
// leaves with _exit, so nothing of the test program's state is torn down
// twice; a failure recorded by the test framework in the child is lost, so
// the check should describe what it saw in its returned text.
ChildResult runUnprivileged(const std::function<std::string()>& check);

}  // namespace talven::testing
