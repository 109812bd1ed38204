# End-to-end test of the real terminal through tmux, on the demo program:
# keys arrive as their codes, the last screen stays after the end, the
# terminal settings come back and the exit status is 0, or 143 after SIGTERM.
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
th_finish "all end-to-end checks passed"
