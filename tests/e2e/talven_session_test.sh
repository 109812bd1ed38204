# A complete session of the real talven binary in a real terminal (tmux):
# warning, location menu with a typed path, capitalisation, paging, a
# replacement, a deletion, a rename in place through every editing key, the
# change list, the rewrite and the final screen; then the files are checked.
# Usage: talven_session_test.sh TALVEN TALVEN_DB E2E_FIXTURE   (TH_TERM picks the TERM)
set -u
talven=$1
talvendb=$2
fixture=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tmux_harness.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-e2e.XXXXXX")
trap 'th_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
th_utf8_locale

row() { th_screen | sed -n "${1}p"; }
# Row 2's cell of Jones in the highlight colours (14 on 4: yellow on red).
jones_highlighted() { th_screen_colours | sed -n 2p | grep -qE $'\e\\[[0-9;]*41m[^\e]*Jones'; }
# Jones highlighted and row 21 without suggestions. Checked together: the
# terminal may show a frame's first rows before its later ones.
jones_without_similar() { jones_highlighted && ! row_has 21 "Similar"; }
# wait_until WHAT COMMAND...: until the command succeeds (it is run anew).
wait_until() {
  local what=$1 waited=0
  shift
  until "$@"; do
    if [ "$waited" -ge $((TH_TIMEOUT * 20)) ]; then
      th_fail "never: $what"
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
}
# click ROW COLUMN: the report a terminal sends for a left click there.
click() {
  th_send -H $(printf '\033[<0;%d;%dM\033[<0;%d;%dm' "$2" "$1" "$2" "$1" | od -An -tx1)
}
row_has() { row "$1" | grep -qF -- "$2"; }
wait_row() {  # wait_row ROW TEXT: until row ROW shows TEXT
  local waited=0
  until row_has "$1" "$2"; do
    if [ "$waited" -ge $((TH_TIMEOUT * 20)) ]; then
      th_fail "row $1 never showed \"$2\""
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
}

db="$work/db"
mkdir -p "$db" "$work/original"
"$fixture" "$db" || exit 1
cp "$db"/*.DAT "$work/original/"

session() {
  th_start "$talven" || return 1
  th_wait_text "Push the F1 key to continue, any other key to abort." || return 1
  th_send F1
  th_wait_text "Where is NAME2.DAT located?" || return 1
  # Line 4 by the arrows (Up on line 5 comes back to it) and Enter.
  th_send Down Down Down Down Up Enter
  th_wait_text "Location of NAME2.DAT:" || return 1
  th_type "$db"
  th_send Enter
  th_wait_text "Should the first letter of each name be capitalized?" || return 1
  th_send 1
  th_wait_text "to high light names," || return 1
  th_check "first page starts with Brown" row_has 1 "Brown             1"
  th_check "the root name shows its count 0" row_has 3 "Name              0"

  # Typing finds a name: "s" shows a page that starts at Smith, "smy" moves
  # the highlight to Smyth on it, with Smith suggested on row 21 as a likely
  # other spelling (the merge below takes it).
  th_type "smy"
  wait_row 25 "Find: smy" || return 1
  wait_row 1 "Smith" || return 1
  wait_row 21 "Similar:  Smith 4" || return 1
  # Esc clears the find text only; Home goes back to the first page.
  th_send Escape
  wait_row 25 "Type to find a name" || return 1
  th_send Home
  wait_row 1 "Brown" || return 1
  # F3 goes to the next name with a similar spelling: Smith, on a page of
  # its own (the numbered Person names differ in digits alone, so none of
  # them is a spelling of another).
  th_send F3
  wait_row 21 "Similar:  Smyth" || return 1
  th_check "F3 drew the page from Smith" row_has 1 "Smith"
  th_send Home
  wait_row 1 "Brown" || return 1
  # A click on Jones (row 2) moves the highlight there: its count now shows
  # in the highlight colours, so the row's similar line is Jones's (none).
  click 2 5
  wait_until "Jones highlighted by the click, row 21 blank" jones_without_similar || return 1
  th_send Home
  wait_row 1 "Brown" || return 1

  # Paging: PgDn to position 81, PgUp counts back from the last name drawn.
  th_send NPage
  wait_row 1 "Person078" || return 1
  th_send PPage
  wait_row 1 "Brown" || return 1
  # End shows the last 80 names, 47 to 126; the arrows walk to Smyth (125).
  th_send End
  wait_row 1 "Person044" || return 1
  # Down to Zimmer in row 20, then Up proves itself on Smyth.
  th_send Right Right Right Down Down Down Down Down Down Down Down Down Down Down Down Down \
    Down Down Down Down Down Down Up Enter
  th_wait_text "Old Name: Smyth" || return 1
  th_type "smith"
  th_send Enter
  wait_row 19 "Smyth            -1" || return 1
  # Zimmer, below it, marked for deletion.
  th_send Down C-F10
  wait_row 20 "Zimmer           -1" || return 1

  # Jones renamed in place through the editing keys: "Zed Quxx", Backspace,
  # Home, Ctrl-Right to Q, Insert (overtype) W, End, Left, Delete, F11
  # (a beep), Ctrl-Left back to W, Insert again and V: "Zed VWu".
  th_send Home
  wait_row 1 "Brown" || return 1
  # Right and back Left, then Down: Jones.
  th_send Right Left Down Enter
  th_wait_text "Old Name: Jones" || return 1
  th_type "Zed Quxx"
  th_send BSpace Home C-Right IC
  th_type "W"
  th_send End Left DC F11 C-Left IC
  th_type "V"
  wait_row 14 "New Name: Zed VWu  " || return 1
  th_check "overtype shows a block cursor" grep -qF $'\e[2 q' "$(th_output_file)"
  th_check "F11 beeps in the editor" grep -qF $'\a' "$(th_output_file)"
  th_send Enter
  wait_row 2 "Zed VWu           1" || return 1

  # The root name cannot be deleted; Person001 can.
  th_send Down C-F10
  th_wait_text "can not change it in anyway." || return 1
  th_send Enter
  wait_row 3 "Name              0" || return 1
  th_send Down C-F10
  wait_row 4 "Person001        -1" || return 1

  # The change list: remove the third change again.
  th_send Escape
  th_wait_text "to hilite names, <Esc> to quit," || return 1
  th_check "change 1" row_has 1 "Smyth            replaced by Smith"
  th_check "change 2" row_has 2 "Zimmer           to be deleted"
  th_check "change 3" row_has 3 "Person001        to be deleted"
  th_send Down Down DC
  wait_row 3 "This change deleted" || return 1
  th_send Up Down
  wait_row 3 "This change deleted." || return 1

  th_send Escape
  th_wait_text "TALVEN has finished.  Check the results with LOMBA" 60 || return 1
  local status
  status=$(th_wait_exit) || return 1
  th_check "exit status 0 (got $status)" [ "$status" = 0 ]
  th_check "stty unchanged" th_stty_unchanged
  th_check "no alternate screen" [ "$(th_cursor | cut -d, -f4)" = 0 ]
  th_check "the final screen stays" th_wait_text "This will restore your data to its original state."
}

files() {
  local report
  report=$("$talvendb" check "$db")
  th_check "talven-db check accepts the result ($report)" \
    [ "${report%, tree depth *}" = "sound: 124 names, 125 individuals, 3 marriages" ]
  local names
  names=$("$talvendb" dump "$db" --names)
  # number left right uses name
  th_check "the root is name 1" grep -qE '^1 [0-9]+ [0-9]+ 0 Name$' <<< "$names"
  th_check "Brown is name 2" grep -qE '^2 [0-9]+ [0-9]+ 1 Brown$' <<< "$names"
  th_check "Smith took Smyth's uses" grep -qE '^123 [0-9]+ [0-9]+ 5 Smith$' <<< "$names"
  th_check "the rename kept its use" grep -qE '^124 [0-9]+ [0-9]+ 1 Zed VWu$' <<< "$names"
  th_check "Person001 was kept" grep -qE '^3 [0-9]+ [0-9]+ 1 Person001$' <<< "$names"
  th_check "Smyth, Zimmer and Jones are gone" [ -z "$(grep -E 'Smyth|Zimmer|Jones' <<< "$names")" ]
  local f
  for f in NAME2 INDIV2 MARR2; do
    th_check "$f.OLD holds the original" cmp -s "$db/$f.OLD" "$work/original/$f.DAT"
  done
  th_check "no CHANGES.LST or .NEW left" [ -z "$(ls "$db" | grep -E 'CHANGES|\.NEW')" ]

  # talven-db diff tells exactly this session's merge, deletion and rename
  # apart from the capitalisation of every name.
  local diff session_changes gone
  diff=$("$talvendb" diff "$db")
  th_check "diff compares the two sets" [ $? = 0 ]
  session_changes=$(awk '/^References/ {on = 1; next} /^[A-Z]/ {on = 0}
    on { split($0, p, " -> "); split(p[2], q, ": ");
         if (tolower(substr(p[1], 3)) != tolower(q[1])) print }' <<< "$diff")
  th_check "diff: the session's changes, no more ($session_changes)" [ "$session_changes" = \
"  JONES -> Zed VWu: 1 reference
  SMYTH -> Smith: 1 reference
  ZIMMER -> (no name): 1 reference" ]
  gone=$(awk '/^Names gone/ {on = 1; next} /^[A-Z]/ {on = 0} on' <<< "$diff" | sort | tr -d ' ' | tr '\n' ,)
  th_check "diff: the names gone ($gone)" [ "$gone" = "JONES,SMYTH,ZIMMER," ]
  th_check "diff: Smith's own references" grep -qF "  SMITH -> Smith: 4 references" <<< "$diff"
  th_check "the change log has the rewrite" grep -qF "Result: completed." "$db/TALVEN.LOG"
}

session || TH_FAILURES=$((TH_FAILURES + 1))
th_stop
files
th_finish "the whole session passed (TERM $TH_TERM)"
