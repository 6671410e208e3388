# A Wine desktop for one test program, ended by the test that started it (sourced by the
# window tests' scripts). Wine keeps a desktop alive for a while after its last program has
# ended and holds the test's output open meanwhile; once GoogleTest has printed its summary the
# program is done, so the desktop is ended then.
wine_desktop_pid=""

# start_wine_desktop NAME,WxH LOG PROGRAM [ARGUMENTS...]: the program on the desktop, its output
# to LOG.
start_wine_desktop() {
  local desktop=$1 log=$2
  shift 2
  wine explorer /desktop="$desktop" "$@" >"$log" 2>&1 </dev/null &
  wine_desktop_pid=$!
}

# wait_for_wine_desktop LOG: returns when the desktop has ended, or ends it a moment after the
# program's summary (the failing tests' list follows "[  PASSED  ]"; the program ends right
# after it). Safe under `set -e`.
wait_for_wine_desktop() {
  local log=$1 done_at=""
  while kill -0 "$wine_desktop_pid" 2>/dev/null; do
    if [ -z "$done_at" ] && grep -q '^\[  PASSED  \]\|^ *[0-9]* FAILED TESTS\?$\|^\[  SKIPPED \]' "$log"; then
      done_at=$SECONDS
    fi
    if [ -n "$done_at" ] && ((SECONDS - done_at >= 2)); then
      end_wine_desktop
      return
    fi
    sleep 0.2
  done
  wait "$wine_desktop_pid" 2>/dev/null || true
  wine_desktop_pid=""
}

end_wine_desktop() {
  [ -n "$wine_desktop_pid" ] || return 0
  kill "$wine_desktop_pid" 2>/dev/null || true
  wait "$wine_desktop_pid" 2>/dev/null || true
  wine_desktop_pid=""
}
