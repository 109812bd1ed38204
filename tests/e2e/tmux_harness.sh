# A reusable harness for running a full-screen program in a real terminal:
# a private tmux server with one 80x25 pane. Source it from a bash test:
#
#   source tmux_harness.sh
#   trap th_stop EXIT; trap 'exit 1' INT TERM HUP   (no server outlives the test)
#   th_start PROGRAM [ARGS...]      start it in a fresh pane
#   th_wait_text "some text"        wait until the pane shows it
#   th_send F1 C-F10 Enter          press keys (tmux key names)
#   th_type "literal text"          type text as it stands
#   th_signal TERM                  send a signal to the program
#   status=$(th_wait_exit)          wait for the end, print the exit status
#   th_stty_unchanged               the terminal settings came back
#
# The pane runs a small wrapper that saves `stty -g` before the program and
# again after it, in the same pane, and keeps the exit status. The pane stays
# after the end (remain-on-exit), so the last screen can still be read.
# Everything the program writes is recorded (th_output_file). Waits poll the
# pane until a timeout (TH_TIMEOUT seconds, default 10); nothing relies on a
# fixed sleep alone.

TH_TIMEOUT=${TH_TIMEOUT:-10}
TH_FAILURES=0
# The terminal type inside the pane: tmux-256color or screen-256color.
TH_TERM=${TH_TERM:-tmux-256color}
TH_DIR=""
TH_SERVER=""

th_tmux() { tmux -L "$TH_SERVER" -f "$TH_DIR/tmux.conf" "$@"; }

# Prints a message and the pane's content on standard error; returns 1.
th_fail() {
  echo "FAIL: $*" >&2
  if [ -n "$TH_DIR" ]; then
    echo "---- pane (history and screen) ----" >&2
    th_screen_all >&2 || true
    echo "-----------------------------------" >&2
  fi
  return 1
}

th_write_files() {
  cat > "$TH_DIR/tmux.conf" <<CONF
set -g status off
set -sg escape-time 0
set -g default-terminal ${TH_TERM:-tmux-256color}
set -g remain-on-exit on
set -g remain-on-exit-format ''
set -g history-limit 1000
CONF
  cat > "$TH_DIR/wrap.sh" <<'WRAP'
dir=$1
shift
# Wait until the recording is on, so it holds every byte of the program.
n=0
while [ ! -e "$dir/go" ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n + 1)); done
stty -g > "$dir/stty.before"
"$@"
status=$?
stty -g > "$dir/stty.after"
echo $status > "$dir/status"
exit $status
WRAP
}

# th_start PROGRAM [ARGS...]: a new private server and pane running it.
th_start() {
  TH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tmux-harness.XXXXXX")
  TH_SERVER="th-$$-$RANDOM"
  th_write_files
  unset TMUX
  th_tmux new-session -d -x 80 -y 25 sh "$TH_DIR/wrap.sh" "$TH_DIR" "$@" ||
    th_fail "tmux could not start $*" || return 1
  th_tmux pipe-pane -o "cat >> '$TH_DIR/output'"
  touch "$TH_DIR/go"
}

# Ends the server and removes the harness's files.
th_stop() {
  [ -n "$TH_DIR" ] || return 0
  th_tmux kill-server 2> /dev/null || true
  rm -rf "$TH_DIR"
  TH_DIR=""
}

th_send() { th_tmux send-keys -t 0 "$@"; }
th_type() { th_tmux send-keys -t 0 -l "$1"; }

# The 25 visible rows as text; th_screen_colours keeps the SGR codes;
# th_screen_all adds the rows scrolled off the top.
th_screen() { th_tmux capture-pane -p -t 0; }
th_screen_colours() { th_tmux capture-pane -p -e -t 0; }
th_screen_all() { th_tmux capture-pane -p -S - -t 0; }

# cursor x,y (from 0), cursor shown (1/0), alternate screen on (1/0).
th_cursor() { th_tmux display -p -t 0 '#{cursor_x},#{cursor_y},#{cursor_flag},#{alternate_on}'; }

# th_wait_text TEXT [SECONDS]: waits until TEXT is on the pane (history
# included, since an end may scroll the top row away).
th_wait_text() {
  local text=$1 limit=${2:-$TH_TIMEOUT} waited=0
  while ! th_screen_all | grep -qF -- "$text"; do
    if [ "$waited" -ge $((limit * 20)) ]; then
      th_fail "no \"$text\" on the screen after ${limit}s"
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
}

# Waits for the program's end and prints its exit status (128 + N after
# signal N).
th_wait_exit() {
  local limit=${1:-$TH_TIMEOUT} waited=0
  while [ "$(th_tmux display -p -t 0 '#{pane_dead}')" != 1 ] || [ ! -s "$TH_DIR/status" ]; do
    if [ "$waited" -ge $((limit * 20)) ]; then
      th_fail "the program did not end within ${limit}s"
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  cat "$TH_DIR/status"
}

# The program's process id (the wrapper's child).
th_program_pid() {
  local pane waited=0 pid
  pane=$(th_tmux display -p -t 0 '#{pane_pid}')
  while ! pid=$(pgrep -P "$pane" | head -n 1) || [ -z "$pid" ]; do
    if [ "$waited" -ge $((TH_TIMEOUT * 20)) ]; then
      th_fail "no program running in the pane"
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  echo "$pid"
}

th_signal() {
  local pid
  pid=$(th_program_pid) || return 1
  kill "-$1" "$pid"
}

# True when `stty -g` after the program equals the one before it.
th_stty_unchanged() {
  [ -s "$TH_DIR/stty.before" ] && [ -s "$TH_DIR/stty.after" ] ||
    { th_fail "stty settings were not recorded"; return 1; }
  cmp -s "$TH_DIR/stty.before" "$TH_DIR/stty.after" ||
    th_fail "stty -g changed: $(cat "$TH_DIR/stty.before") -> $(cat "$TH_DIR/stty.after")"
}

# Everything the program wrote to the terminal so far.
th_output_file() { echo "$TH_DIR/output"; }

# th_check DESCRIPTION COMMAND...: runs the command; a failure is counted in
# TH_FAILURES and named on standard error, and the test goes on.
th_check() {
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what" >&2
    TH_FAILURES=$((TH_FAILURES + 1))
  fi
}

# Runs tmux and the programs in a UTF-8 locale, whatever the machine's
# default, when the machine has one.
th_utf8_locale() {
  if locale -a 2> /dev/null | grep -qix 'c.utf-\?8'; then export LC_ALL=C.UTF-8; fi
}

# Ends a test script: status 1 when a check failed, with MESSAGE otherwise.
th_finish() {
  if [ "$TH_FAILURES" -ne 0 ]; then
    echo "$TH_FAILURES failure(s)" >&2
    exit 1
  fi
  echo "$1"
}
