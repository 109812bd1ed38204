# The terminal and the database after every way the real talven binary
# ends: Esc in the location menu, Ctrl-F10 in the change list, SIGTERM in
# the name browser, SIGKILL during the rewrite.
# Usage: talven_ends_test.sh TALVEN TALVEN_DB E2E_FIXTURE
set -u
talven=$1
talvendb=$2
fixture=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tmux_harness.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-ends.XXXXXX")
trap 'th_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
th_utf8_locale


# A fresh copy of the fixture in $work/NAME; the originals in $work/NAME.orig.
fresh_db() {
  rm -rf "$work/$1" "$work/$1.orig"
  mkdir -p "$work/$1" "$work/$1.orig"
  "$fixture" "$work/$1" && cp "$work/$1"/*.DAT "$work/$1.orig/"
}
untouched() {  # untouched DB: the three .DAT files as they were, no .OLD
  local f
  for f in NAME2 INDIV2 MARR2; do
    cmp -s "$work/$1/$f.DAT" "$work/$1.orig/$f.DAT" || return 1
    [ ! -e "$work/$1/$f.OLD" ] || return 1
  done
}
orderly_end() {  # orderly_end WHAT EXPECTED_STATUS TEXT_LEFT_ON_SCREEN
  local status
  status=$(th_wait_exit) || return 1
  th_check "$1: exit status $2 (got $status)" [ "$status" = "$2" ]
  th_check "$1: stty unchanged" th_stty_unchanged
  [ -z "$3" ] || th_check "$1: last screen kept" th_wait_text "$3" 1
}

# A pane that keeps the cursor where the program left it: tmux's "Pane is
# dead" line would first move it to the bottom row and scroll the screen.
start_keeping_cursor() { th_start "$@" && th_tmux set -g remain-on-exit-format ''; }

# True when a row of the screen begins with TEXT and the row above it holds
# text: nothing blank between the last screen and what came after it.
right_under_text() {  # right_under_text TEXT
  th_screen | awk -v text="$1" '
    index($0, text) == 1 && above != "" { found = 1 }
    { above = $0 }
    END { exit !found }'
}

# After an end whose last screen leaves its 25th row blank, the prompt goes
# on column 1 of the row right under the last row that holds text, and
# nothing has scrolled off the top.
prompt_under_text() {  # prompt_under_text WHAT
  local cursor last scrolled
  cursor=$(th_cursor)
  last=$(th_screen | awk 'NF { last = NR } END { print last + 0 }')
  scrolled=$(th_tmux display -p -t 0 '#{history_size}')
  th_check "$1: prompt at column 1 under the text down to row $last (cursor $cursor)" \
    [ "$(echo "$cursor" | cut -d, -f1-2)" = "0,$last" ]
  th_check "$1: nothing scrolled off the top ($scrolled rows)" [ "$scrolled" = 0 ]
}

# Any key but F1 on the warning screen: the common exit, the warning kept.
warning_key() {
  start_keeping_cursor "$talven" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send Enter
  orderly_end "Enter on the warning" 0 "HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?"
  prompt_under_text "Enter on the warning"
  th_stop
}

# Esc in the location menu: the common exit on the menu's screen.
menu_escape() {
  start_keeping_cursor "$talven" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Where is NAME2.DAT located?" || return 1
  th_send Escape
  orderly_end "Esc in the menu" 0 "4.  Other"
  prompt_under_text "Esc in the menu"
  th_stop
}

# Ctrl-F10 in the change list after a deletion, a replacement and the
# removal of one change: the screen is cleared, nothing is written.
change_list_quit() {
  fresh_db quit || return 1
  start_keeping_cursor "$talven" "$work/quit" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Should the first letter" || return 1
  th_send 1
  th_wait_text "to high light names," || return 1
  th_send C-F10 Down Enter
  th_wait_text "Old Name: Jones" || return 1
  th_type "Smith"
  th_send Enter Escape
  th_wait_text "to hilite names" || return 1
  th_wait_text "Jones            replaced by Smith" || return 1
  th_send DC
  th_wait_text "This change deleted" || return 1
  th_send C-F10
  orderly_end "Ctrl-F10 quit" 0 ""
  prompt_under_text "Ctrl-F10 quit"
  th_check "Ctrl-F10 quit: the screen was cleared" \
    [ -z "$(th_screen | grep -v '^Pane is dead' | tr -d ' \n')" ]
  th_check "Ctrl-F10 quit: database untouched" untouched quit
  th_check "Ctrl-F10 quit: CHANGES.LST removed" [ ! -e "$work/quit/CHANGES.LST" ]
  th_stop
}

# SIGTERM while the name browser waits for a key.
browser_sigterm() {
  fresh_db term || return 1
  start_keeping_cursor "$talven" "$work/term" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Should the first letter" || return 1
  th_send 1
  th_wait_text "to high light names," || return 1
  th_send C-F10
  th_signal TERM
  orderly_end "SIGTERM" 143 "to high light names,"
  # The shell reports the signal where the prompt would come: on the row
  # right under the browser's last line.
  th_check "SIGTERM: the shell's report right under the last screen" right_under_text "Terminated"
  th_check "SIGTERM: database untouched" untouched term
  th_stop
}

killed_or_finished() { [ "$1" = 137 ] || [ "$1" = 0 ]; }

# SIGKILL a moment after the rewrite starts: whatever instant it hits (the
# rewrite is too quick to aim at a phase from outside; interrupt_tests kill
# a run at every file operation in turn), every original survives as .DAT
# or .OLD, and a finished swap is sound.
rewrite_sigkill() {
  "$talvendb" sample "$work/kill" --names 65535 --individuals 65535 --marriages 65535 \
    --seed 5 --clean > /dev/null || return 1
  mkdir -p "$work/kill.orig" && cp "$work/kill"/*.DAT "$work/kill.orig/"
  th_start "$talven" "$work/kill" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Should the first letter" || return 1
  th_send 1
  th_wait_text "to high light names," 30 || return 1
  local pid
  pid=$(th_program_pid) || return 1
  th_send Escape
  sleep "0.0$((RANDOM % 3))"
  # A fast machine may finish the whole rewrite first; that end is checked
  # the same way.
  kill -KILL "$pid" 2> /dev/null
  local status
  status=$(th_wait_exit) || return 1
  th_check "SIGKILL: status 137, or 0 when it finished first (got $status)" \
    killed_or_finished "$status"
  local f olds=0
  for f in NAME2 INDIV2 MARR2; do
    if [ -e "$work/kill/$f.OLD" ]; then
      olds=$((olds + 1))
      th_check "SIGKILL: $f.OLD is the original" cmp -s "$work/kill/$f.OLD" "$work/kill.orig/$f.DAT"
    else
      th_check "SIGKILL: $f.DAT is the original" cmp -s "$work/kill/$f.DAT" "$work/kill.orig/$f.DAT"
    fi
  done
  echo "SIGKILL: exit status $status, $olds of 3 files swapped"
  if [ "$olds" = 3 ]; then
    th_check "SIGKILL: the finished swap is sound" "$talvendb" check "$work/kill"
  fi
  th_stop
}

warning_key || TH_FAILURES=$((TH_FAILURES + 1))
menu_escape || TH_FAILURES=$((TH_FAILURES + 1))
change_list_quit || TH_FAILURES=$((TH_FAILURES + 1))
browser_sigterm || TH_FAILURES=$((TH_FAILURES + 1))
rewrite_sigkill || TH_FAILURES=$((TH_FAILURES + 1))
th_finish "every end leaves the terminal and the database as it should"
