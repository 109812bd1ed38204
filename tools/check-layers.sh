#!/bin/sh
# Fails when a source file under src/ includes against the direction of the
# layers, or when a file outside src/platform includes a system header for
# the terminal, the keyboard, signals, the clock or the file system.
#
#   platform <- screen, tally <- review <- rewrite <- flow
#
# Usage: check-layers.sh [SOURCE_ROOT]   (default: the project's root)
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
status=0

allowed() {
  case $1 in
    platform) echo "platform" ;;
    screen) echo "platform screen" ;;
    tally) echo "platform tally" ;;
    review) echo "platform screen tally review" ;;
    rewrite) echo "platform screen tally review rewrite" ;;
    flow) echo "platform screen tally review rewrite flow" ;;
    *) echo "" ;;
  esac
}

for dir in "$root"/src/*/; do
  layer=$(basename "$dir")
  ok=$(allowed "$layer")
  for file in "$dir"*.h "$dir"*.cpp; do
    [ -e "$file" ] || continue
    case $file in *_test.cpp) continue ;; esac
    grep -n '^#include "[a-z_]*/' "$file" | while IFS= read -r line; do
      target=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "\([a-z_]*\)\/.*/\1/')
      case " $ok " in
        *" $target "*) ;;
        *) echo "${file#"$root"/}: $line: $layer may not include $target"; echo x >&3 ;;
      esac
    done
    if [ "$layer" != platform ]; then
      grep -nE '^#include <(termios\.h|unistd\.h|fcntl\.h|dirent\.h|poll\.h|signal\.h|csignal|sys/[a-z]+\.h|term\.h|curses\.h|ncurses\.h|filesystem|ctime|chrono)>' "$file" |
        while IFS= read -r line; do
          echo "${file#"$root"/}: $line: only src/platform touches the system"; echo x >&3
        done
    fi
  done
done 3> "${TMPDIR:-/tmp}/check-layers.$$"
if [ -s "${TMPDIR:-/tmp}/check-layers.$$" ]; then status=1; fi
rm -f "${TMPDIR:-/tmp}/check-layers.$$"
[ $status -eq 0 ] && echo "every include follows the layers"
exit $status
