# End-to-end test of the real terminal through tmux, on the demo program:
# keys arrive as their codes, the last screen stays after the end, the
# terminal settings come back and the exit status is 0, or 143 after SIGTERM;
# a terminal made too small while the program runs shows a notice until the
# picture fits again.
# Usage: terminal_demo_test.sh PATH_TO_TERMINAL_DEMO
set -u
demo=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tmux_harness.sh"
trap th_stop EXIT
trap 'exit 1' INT TERM HUP
th_utf8_locale


last_screen_kept() {
  th_screen_all | grep -qF "TERMINAL DEMO" && th_screen_all | grep -qF "BOTTOM ROW"
}

no_alternate_screen() { [ "$(th_cursor | cut -d, -f4)" = 0 ]; }

# A pane that keeps the cursor where the program left it: tmux's "Pane is
# dead" line would first move it to the bottom row and scroll the screen.
keep_cursor_at_end() { th_tmux set -g remain-on-exit-format ''; }

# cursor_at COLUMN,ROW (from 0): where the cursor is now.
cursor_at() { [ "$(th_cursor | cut -d, -f1-2)" = "$1" ]; }
scrolled_rows() { [ "$(th_tmux display -p -t 0 '#{history_size}')" = "$1" ]; }
visible() { th_screen | grep -qF -- "$1"; }
hidden() { ! visible "$1"; }
row_shows() { th_screen | sed -n "$1p" | grep -qF -- "$2"; }

# notice_centred COLS ROWS: the screen holds only the too-small notice, with
# the size found and the size needed, each line centred across the COLS
# columns and the lines together centred between the ROWS rows.
notice_centred() {
  th_screen | awk -v cols="$1" -v rows="$2" -v size="$1x$2" '
    NF {
      lines++; text = text " " $0
      if (!first) first = NR
      last = NR
      match($0, /^ */); left = RLENGTH
      right = cols - length($0)
      if (left - right > 1 || right - left > 1) bad = "row " NR " not centred"
    }
    END {
      if (!lines) bad = "no notice"
      if (index(text, "Terminal too small: " size) == 0) bad = "no size " size
      if (index(text, "needs at least 80x25") == 0) bad = "no size needed"
      if (last - first + 1 != lines) bad = "blank rows inside the notice"
      above = first - 1; below = rows - last
      if (above - below > 1 || below - above > 1) bad = "not centred from top to bottom"
      if (bad) { print "notice: " bad > "/dev/stderr"; exit 1 }
    }'
}

# A figure, not a check: the CPU time a program waiting for a key uses in
# one second (clock ticks of user and system time; 0 when it sleeps in poll).
report_idle_cpu() {
  local pid before after
  pid=$(th_program_pid) || return 1
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 1
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  echo "idle wait for a key: $((after - before)) clock ticks of CPU in 1 s"
}

# Each key as tmux sends it for TERM tmux-256color, and the code it must give.
keys_run() {
  th_start "$demo" || return 1
  keep_cursor_at_end
  th_wait_text "Last key: none" || return 1
  th_check "blink and bright colours reach the terminal" \
    grep -qF $'\e[5m' <(th_screen_colours)
  th_check "box characters are drawn" grep -qF "┌────┐" <(th_screen)
  th_check "no alternate screen while running" no_alternate_screen
  report_idle_cpu
  local cases=(
    "F1 15104" "F2 15360" "F10 17408" "F11 -31488" "F12 -31232" "C-F10 26368"
    "Home 18176" "End 20224" "Up 18432" "Down 20480" "Left 19200" "Right 19712"
    "PPage 18688" "NPage 20736" "IC 20992" "DC 21248" "C-Left 29440" "C-Right 29696"
    "BSpace 8" "Enter 13" "Tab 9" "Escape 27" "a 97"
  )
  local c key code
  for c in "${cases[@]}"; do
    key=${c% *}
    code=${c#* }
    th_send "$key"
    th_check "key $key gives $code" th_wait_text "Last key: [$code]" 3
  done
  th_type "é"
  th_check "typed é gives 130" th_wait_text "Last key: [130]" 3
  th_send q
  local status
  status=$(th_wait_exit) || return 1
  th_check "exit status 0 after q (got $status)" [ "$status" = 0 ]
  th_check "stty unchanged after q" th_stty_unchanged
  th_check "last screen kept after q" last_screen_kept
  th_check "no alternate screen after q" no_alternate_screen
  # Row 25 holds text: the prompt's row is made with one line feed.
  th_check "after q the prompt is on column 1 of row 25" cursor_at 0,24
  th_check "after q the screen scrolled one row to make room" scrolled_rows 1
  th_check "after q the bottom row stays just above the prompt" row_shows 24 "BOTTOM ROW"
  th_stop
}

# Made too small while waiting for a key, the terminal shows the notice
# instead of a garbled picture; keys still count; made large enough, it
# shows the whole picture again; ended while too small, the prompt comes
# right under the notice.
resize_run() {
  th_start "$demo" || return 1
  keep_cursor_at_end
  th_wait_text "Last key: none" || return 1
  th_tmux resize-window -t 0 -x 60 -y 20
  th_wait_text "Terminal too small: 60x20" || return 1
  th_check "60x20: the notice alone, centred" notice_centred 60 20
  th_check "60x20: nothing of the picture" hidden "TERMINAL DEMO"
  th_type a
  th_tmux resize-window -t 0 -x 80 -y 25
  th_check "80x25: the key typed while too small was read" th_wait_text "Last key: [97]"
  th_check "80x25: the picture's top row" row_shows 1 "TERMINAL DEMO"
  th_check "80x25: the picture's bottom row" row_shows 25 "BOTTOM ROW"
  th_check "80x25: the notice is gone" hidden "too small"
  th_tmux resize-window -t 0 -x 100 -y 10
  th_wait_text "Terminal too small: 100x10" || return 1
  th_check "100x10: the notice alone, centred" notice_centred 100 10
  th_tmux resize-window -t 0 -x 40 -y 12
  th_wait_text "Terminal too small: 40x12" || return 1
  th_check "40x12: the notice, wrapped and centred" notice_centred 40 12
  th_send q
  local status row
  status=$(th_wait_exit) || return 1
  th_check "exit status 0 after q while too small (got $status)" [ "$status" = 0 ]
  th_check "stty unchanged after q while too small" th_stty_unchanged
  row=$(th_screen | awk 'NF { last = NR } END { print last + 0 }')
  th_check "the prompt right under the notice (row $((row + 1)))" cursor_at "0,$row"
  th_stop
}

# Also a non-UTF-8 locale: the boxes fall back to ASCII.
sigterm_run() {
  th_start env LC_ALL=C "$demo" || return 1
  th_wait_text "Last key: none" || return 1
  th_check "ASCII boxes in the C locale" grep -qF "+----+" <(th_screen)
  th_signal TERM
  local status
  status=$(th_wait_exit) || return 1
  th_check "exit status 143 after SIGTERM (got $status)" [ "$status" = 143 ]
  th_check "stty unchanged after SIGTERM" th_stty_unchanged
  th_check "last screen kept after SIGTERM" last_screen_kept
  th_stop
}

# 65,535 meter steps must cost a few frames: fewer bytes than steps.
meter_run() {
  th_start "$demo" meter || return 1
  th_wait_text "Meter done" 60 || return 1
  th_wait_text "100%" || return 1
  local bytes
  bytes=$(wc -c < "$(th_output_file)")
  echo "meter of 65535 steps: $bytes bytes sent to the terminal in all"
  th_check "meter output is a few frames ($bytes bytes)" [ "$bytes" -lt 65535 ]
  th_send q
  th_wait_exit > /dev/null || return 1
  th_stop
}

keys_run || TH_FAILURES=$((TH_FAILURES + 1))
sigterm_run || TH_FAILURES=$((TH_FAILURES + 1))
meter_run || TH_FAILURES=$((TH_FAILURES + 1))
resize_run || TH_FAILURES=$((TH_FAILURES + 1))
th_finish "all end-to-end checks passed"
