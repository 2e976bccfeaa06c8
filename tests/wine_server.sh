# Sourced by the test command and the Wine script tests. Their wine commands
# run one after another, or several at once; each would otherwise start a
# server, or meet the last one as it ends after its idle seconds ("recvmsg:
# Connection reset by peer"). One server is held for the whole run instead
# (30 s past its last program, so that a run killed before its trap leaves
# none for long), and ended with it. Its services start here, writing to
# LOG, so that none holds a pipe of the caller's open. The tests that hold
# it run serially: one Wine prefix.
hold_wine_server() {  # LOG; three tries, each failure's output on standard error
  local attempt
  for attempt in 1 2 3; do
    release_wine_server
    wineserver -p30 </dev/null >"$1" 2>&1 && wine cmd /c exit </dev/null >>"$1" 2>&1 && return 0
    echo "Wine did not start in $WINEPREFIX (attempt $attempt); it printed:" >&2
    cat "$1" >&2
  done
  return 1
}
# wineserver -k fails when no server is left to end: that is no failure.
release_wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w
}
