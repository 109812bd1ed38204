/*
 * Runs a check in a forked child and passes the check's returned text back through a pipe. When
 * started as root, the child first drops to user and group 65534 with no supplementary groups. The
 * parent reads the pipe to end of file, then reaps the child and sorts its exit status into ran,
 * unavailable or a problem. A child that cannot drop root writes its reason and exits with
 * CannotDrop.
 */
#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talven::testing {

namespace {

constexpr uid_t Nobody = 65534;
// The child's exit status when it could not stop being the superuser.
constexpr int CannotDrop = 3;

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Gives up the superuser's rights for good: groups first, while still
// allowed to change them.
bool becomeNobody(std::string& why) {
  // Order matters: setgroups and setgid need superuser rights, so they must come before setuid,
  // and the closing setuid(0) must fail to prove the drop cannot be undone.
  if (::setgroups(0, nullptr) != 0)
    why = std::string("setgroups: ") + std::strerror(errno);
  else if (::setgid(Nobody) != 0)
    why = std::string("setgid: ") + std::strerror(errno);
  else if (::setuid(Nobody) != 0)
    why = std::string("setuid: ") + std::strerror(errno);
  else if (::setuid(0) == 0)
    why = "the process could become root again";
  else
    return true;
  return false;
}

}  // namespace

ChildResult runUnprivileged(const std::function<std::string()>& check) {
  ChildResult result;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    result.problem = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    result.problem = std::string("fork: ") + std::strerror(errno);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return result;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::string why;
    if (::geteuid() == 0 && !becomeNobody(why)) {
      writeAll(pipeEnds[1], why);
      ::_exit(CannotDrop);
    }
    // When the process is not root, no drop is tried and the check runs as the current user.
    writeAll(pipeEnds[1], check());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  // Reading to end of file before waitpid keeps a child that writes more than the pipe holds from
  // blocking; end of file comes once the child exits, because the parent closed its own write end.
  for (;;) {
    ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  // Retries only when a signal interrupted the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.ran = true;
    result.output = std::move(text);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == CannotDrop) {
    result.unavailable = true;
    result.problem = "cannot run as an ordinary user: " + text;
  } else {
    result.problem = "the check's process ended abnormally (status " + std::to_string(status) +
                     "); it had written: " + text;
  }
  return result;
}

}  // namespace talven::testing
