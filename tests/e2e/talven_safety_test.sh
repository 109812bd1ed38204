# The real talven binary against what else may happen to a database while
# it runs: a second run on the same directory (by another path), another
# program changing the files, something in the way of the swap, and a
# journal left by an interrupted swap. Each must end with a readable
# message, the reason on standard error, and the database untouched.
# Usage: talven_safety_test.sh TALVEN TALVEN_DB E2E_FIXTURE
set -u
talven=$1
talvendb=$2
fixture=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tmux_harness.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-safety.XXXXXX")
second="talven-second-$$"
trap 'th_stop; tmux -L "$second" kill-server 2> /dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
th_utf8_locale

fresh_db() {
  rm -rf "$work/$1" "$work/$1.orig"
  mkdir -p "$work/$1" "$work/$1.orig"
  "$fixture" "$work/$1" && cp "$work/$1"/*.DAT "$work/$1.orig/"
}
same_as_orig() {  # the three .DAT files as they were, no .OLD, .NEW or journal
  local f
  for f in NAME2 INDIV2 MARR2; do
    cmp -s "$work/$1/$f.DAT" "$work/$1.orig/$f.DAT" || return 1
    [ ! -e "$work/$1/$f.OLD" ] && [ ! -e "$work/$1/$f.NEW" ] || return 1
  done
  [ ! -e "$work/$1/TALVEN.JNL" ]
}
# Starts talven on DIR and answers the warning and the capitalisation.
start_to_browser() {
  th_start "$talven" "$1" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Should the first letter" || return 1
  th_send 1
}
# A failure end: status 0, the message whole on the last screen (its first
# row not scrolled away) and once more on standard error after it.
failure_end() {  # failure_end WHAT TEXT
  local status
  status=$(th_wait_exit) || return 1
  th_check "$1: exit status 0 (got $status)" [ "$status" = 0 ]
  th_check "$1: stty unchanged" th_stty_unchanged
  th_check "$1: the first row still shows the message" \
    sh -c 'printf "%s\n" "$1" | head -n 1 | grep -qF "TALVEN stopped:"' _ "$(th_screen)"
  th_check "$1: \"$2\" on the screen" th_wait_text "$2" 1
  th_check "$1: the reason on standard error" th_wait_text "talven: " 1
}

# A second run, by a symlink and another letter case, while the first
# waits in the name browser: it stops before touching anything; the first
# goes on to a sound commit.
two_runs() {
  fresh_db one || return 1
  ln -s "$work/one" "$work/link"
  start_to_browser "$work/one" || return 1
  th_wait_text "to high light names," || return 1
  tmux -L "$second" -f /dev/null new-session -d -x 80 -y 25 \
    "'$talven' '$work/LINK/' 2> '$work/second.err'; echo \$? > '$work/second.status'"
  tmux -L "$second" set -g remain-on-exit on 2> /dev/null
  local waited=0
  until tmux -L "$second" capture-pane -p -t 0 | grep -qF "Push the F1 key"; do
    [ $waited -lt 200 ] || { th_fail "the second run did not start"; return 1; }
    sleep 0.05; waited=$((waited + 1))
  done
  tmux -L "$second" send-keys -t 0 F1
  sleep 0.3
  tmux -L "$second" send-keys -t 0 1
  waited=0
  until [ -s "$work/second.status" ]; do
    [ $waited -lt 200 ] || { th_fail "the second run did not end"; return 1; }
    sleep 0.05; waited=$((waited + 1))
  done
  th_check "second run: told another run is working there" \
    grep -qF "Another TALVEN run is working on" "$work/second.err"
  th_check "second run: no CHANGES.LST of its own written over" [ -e "$work/one/CHANGES.LST" ]
  tmux -L "$second" kill-server 2> /dev/null
  # The first run is unaffected: a deletion and the commit.
  th_send C-F10 Escape
  th_wait_text "to hilite names" || return 1
  th_send Escape
  th_wait_text "TALVEN has finished." || return 1
  th_wait_exit > /dev/null || return 1
  th_check "first run: the commit is sound" "$talvendb" check "$work/one"
  th_check "first run: no journal left" [ ! -e "$work/one/TALVEN.JNL" ]
  th_stop
}

# Another program changes MARR2.DAT while the user reviews: nothing is
# written, the other program's bytes stay.
changed_outside() {
  fresh_db changed || return 1
  start_to_browser "$work/changed" || return 1
  th_wait_text "to high light names," || return 1
  printf 'X' >> "$work/changed/MARR2.DAT"
  cp "$work/changed/MARR2.DAT" "$work/changed.orig/MARR2.DAT"
  th_send C-F10 Escape
  th_wait_text "to hilite names" || return 1
  th_send Escape
  failure_end "changed outside" "changed by something else while TALVEN ran"
  th_check "changed outside: the files are as the other program left them" same_as_orig changed
  th_stop
}

# A directory named INDIV2.OLD in the way: found before anything moves.
obstacle() {
  fresh_db blocked || return 1
  mkdir "$work/blocked/INDIV2.OLD"
  start_to_browser "$work/blocked" || return 1
  th_wait_text "to high light names," || return 1
  th_send C-F10 Escape
  th_wait_text "to hilite names" || return 1
  th_send Escape
  failure_end "obstacle" "INDIV2.OLD"
  rmdir "$work/blocked/INDIV2.OLD"
  th_check "obstacle: nothing renamed, no .NEW left" same_as_orig blocked
  th_stop
}

# A journal of an interrupted swap: talven refuses to load and names the
# command that settles it; recover then lets it run.
journal_waiting() {
  fresh_db pending || return 1
  printf 'TALVEN journal 1\n' > "$work/pending/TALVEN.JNL"
  start_to_browser "$work/pending" || return 1
  failure_end "journal" "talven-db recover"
  th_check "journal: database untouched" cmp -s "$work/pending/NAME2.DAT" "$work/pending.orig/NAME2.DAT"
  th_check "journal: recover settles it" "$talvendb" recover "$work/pending"
  th_check "journal: gone after recover" [ ! -e "$work/pending/TALVEN.JNL" ]
  th_stop
}

two_runs || TH_FAILURES=$((TH_FAILURES + 1))
changed_outside || TH_FAILURES=$((TH_FAILURES + 1))
obstacle || TH_FAILURES=$((TH_FAILURES + 1))
journal_waiting || TH_FAILURES=$((TH_FAILURES + 1))
th_finish "a second run, a changed database, an obstacle and a journal all end safely"
