#!/bin/sh
# Keeps one Wine server up for the prefix in WINEPREFIX while a series of runs
# goes on:
#   wine-server.sh start   makes the prefix (or brings it up to date) and
#                          starts a server that stays when its last process
#                          has ended
#   wine-server.sh stop    ends that server
#
# Debian's Wine starts its server with no persistence: it closes the moment
# its last process ends, and a run that starts in that moment loses its
# connection before it has done anything ("wine client error:0: recvmsg:
# Connection reset by peer", exit code 1). Runs one after the other meet that
# moment every time; a server that stays takes it away. It stays at most
# five minutes once idle, so that an interrupted series leaves nothing behind
# for long.
set -e

case "$1" in
  start)
    wineboot --init
    # The server wineboot used, or one an interrupted series left: the new
    # one must be the only one.
    wineserver -k 2>/dev/null || true
    wineserver -w
    # Its standard streams are not the caller's, or a caller that reads them
    # to the end would wait for the server.
    wineserver -p300 </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    wineserver -w
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
