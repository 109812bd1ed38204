# The mouse in the real talven binary: menu lines chosen by a click, the
# pane's mouse modes on while it runs and off after every end, and nothing
# of the mouse with TALVEN_MOUSE=off.
#
# tmux cannot make up a mouse event, so the reports a terminal sends for a
# click (xterm's SGR form, ESC [ < 0 ; column ; row M and m for the release)
# are written into the pane as bytes: the program reads them exactly as it
# would from a real mouse.
# Usage: talven_mouse_test.sh TALVEN TALVEN_DB E2E_FIXTURE
set -u
talven=$1
fixture=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tmux_harness.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-mouse.XXXXXX")
trap 'th_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
th_utf8_locale

mouse_on=$'\e[?1000h\e[?1006h'
mouse_off=$'\e[?1006l\e[?1000l'

# click ROW COLUMN: a left press and its release on that cell (from 1).
click() {
  th_send -H $(printf '\033[<0;%d;%dM\033[<0;%d;%dm' "$2" "$1" "$2" "$1" | od -An -tx1)
}

# place_of TEXT: "ROW COLUMN" where TEXT begins on the screen. Counted in
# characters, as the box characters around the menus take several bytes.
place_of() {
  local row=0 line before
  while IFS= read -r line; do
    row=$((row + 1))
    case $line in
      *"$1"*)
        before=${line%%"$1"*}
        echo "$row $((${#before} + 1))"
        return 0
        ;;
    esac
  done < <(th_screen)
  th_fail "no \"$1\" on the screen"
}

# The pane's button tracking and SGR report modes, as tmux keeps them.
mouse_modes() { th_tmux display -p -t 0 '#{mouse_standard_flag}#{mouse_sgr_flag}'; }

# Everything the program wrote ends with the modes switched off after the
# last time they were switched on.
off_after_last_on() {
  local output
  output=$(cat "$(th_output_file)"; echo .)
  case $output in
    *"$mouse_on"*) ;;
    *) th_fail "mouse reports were never switched on"; return 1 ;;
  esac
  case ${output##*"$mouse_on"} in
    *"$mouse_off"*) ;;
    *) th_fail "mouse reports not switched off after the last on"; return 1 ;;
  esac
}

# The location menu: a click on the frame does nothing, a click on the
# text of "0.  Return to System" ends the program as the 0 key would.
click_in_location_menu() {
  local place row column
  th_start "$talven" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Where is NAME2.DAT located?" || return 1
  th_check "location menu: mouse modes on" [ "$(mouse_modes)" = 11 ]
  place=$(place_of "0.  Return to System") || return 1
  read -r row column <<< "$place"
  click $((row + 1)) "$column"   # the bottom border
  click "$row" $((column + 8))
  local status
  status=$(th_wait_exit) || return 1
  th_check "location menu: the click ended the program (status $status)" [ "$status" = 0 ]
  th_check "location menu: stty unchanged" th_stty_unchanged
  th_check "location menu: mouse modes off after the end ($(mouse_modes))" [ "$(mouse_modes)" = 00 ]
  th_check "location menu: the output ends with the modes off" off_after_last_on
  th_stop
}

# The capitalisation menu: a click on "4.  Change the directory" goes back
# to the location menu, as the 4 key would; SIGTERM there switches the modes
# off through the signal handler's prepared bytes.
click_in_capitalise_menu() {
  local place row column status
  rm -rf "$work/db" && mkdir -p "$work/db" && "$fixture" "$work/db" || return 1
  th_start "$talven" "$work/db" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Should the first letter" || return 1
  place=$(place_of "4.  Change the directory") || return 1
  read -r row column <<< "$place"
  click "$row" $((column + 20))
  th_wait_text "Where is NAME2.DAT located?" || return 1
  th_check "capitalise menu: mouse modes on" [ "$(mouse_modes)" = 11 ]
  th_signal TERM
  status=$(th_wait_exit) || return 1
  th_check "SIGTERM: status 143 (got $status)" [ "$status" = 143 ]
  th_check "SIGTERM: stty unchanged" th_stty_unchanged
  th_check "SIGTERM: mouse modes off after the end ($(mouse_modes))" [ "$(mouse_modes)" = 00 ]
  th_check "SIGTERM: the output ends with the modes off" off_after_last_on
  th_stop
}

# TALVEN_MOUSE=off: the mouse stays with the terminal, and no mouse mode is
# sent at all.
mouse_switched_off() {
  th_start env TALVEN_MOUSE=off "$talven" || return 1
  th_wait_text "Push the F1 key to continue" || return 1
  th_send F1
  th_wait_text "Where is NAME2.DAT located?" || return 1
  th_check "TALVEN_MOUSE=off: mouse modes off ($(mouse_modes))" [ "$(mouse_modes)" = 00 ]
  th_send Escape
  th_wait_exit > /dev/null || return 1
  th_check "TALVEN_MOUSE=off: no mouse mode sent" \
    [ "$(grep -c $'\e\\[?100[06]' "$(th_output_file)")" = 0 ]
  th_stop
}

for scenario in click_in_location_menu click_in_capitalise_menu mouse_switched_off; do
  if ! "$scenario"; then
    echo "FAIL: $scenario did not run to its end" >&2
    TH_FAILURES=$((TH_FAILURES + 1))
    th_stop
  fi
done
th_finish "mouse: menu lines chosen by click, modes switched off at every end"
