# Sourced by the Wine script tests. Their wine commands run one after
# another; each would otherwise start a server, or meet the last one as it
# ends after its idle seconds ("recvmsg: Connection reset by peer"). One
# server is held for the whole test instead (30 s past its last program, so
# that a test killed before its trap leaves none for long), and ended with
# it. Its services start here, writing to LOG, so that none holds a pipe of
# the test's open. The tests that hold it run serially: one Wine prefix.
hold_wine_server() {  # LOG
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p30 </dev/null >"$1" 2>&1 && wine cmd /c exit </dev/null >>"$1" 2>&1
}
release_wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w
}
