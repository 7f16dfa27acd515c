#!/bin/sh
# Keeps one Wine server up for the prefix in WINEPREFIX while a series of runs
# goes on:
#   wine-server.sh start   makes the prefix (or brings it up to date) and
#                          starts a server that stays when its last process
#                          has ended
#   wine-server.sh stop    ends that server and every Wine process of the
#                          prefix
#
# Debian's Wine starts its server with no persistence: it closes the moment
# its last process ends, and a run that starts in that moment loses its
# connection before it has done anything ("wine client error:0: recvmsg:
# Connection reset by peer", exit code 1). Runs one after the other meet that
# moment every time; a server that stays takes it away. It stays at most
# five minutes once idle, so that an interrupted series leaves nothing behind
# for long.
#
# Each step has a time limit and is named when it runs out, so that a hang
# fails within a minute with its reason, and leaves no Wine process behind.
set -e

# step <seconds> <what> <command...>: runs the command, ending it (and the
# prefix's Wine processes) if it takes longer than that. A failed command
# fails the script, except for a step whose <what> begins with "-".
step() {
  limit=$1 what=$2
  shift 2
  status=0
  timeout --kill-after=5 "${limit}" "$@" || status=$?
  if [ "${status}" -eq 124 ] || [ "${status}" -eq 137 ]; then
    echo "wine-server.sh: ${what#-} (${*}) did not end within ${limit} s" >&2
    end_prefix_processes
    exit 1
  fi
  if [ "${status}" -ne 0 ] && [ "${what#-}" = "${what}" ]; then
    echo "wine-server.sh: ${what} (${*}) failed with status ${status}" >&2
    exit "${status}"
  fi
}

# Ends every Wine process of this prefix (a Wine program, its services, its
# server), by its id: those whose environment names the prefix.
end_prefix_processes() {
  for dir in /proc/[0-9]*; do
    exe=$(readlink "${dir}/exe" 2>/dev/null) || continue
    case "${exe##*/}" in wine*) ;; *) continue ;; esac
    tr '\0' '\n' <"${dir}/environ" 2>/dev/null | grep -qxF "WINEPREFIX=${WINEPREFIX}" || continue
    echo "wine-server.sh: ending ${exe##*/} $(tr '\0' ' ' <"${dir}/cmdline" 2>/dev/null) (${dir#/proc/})" >&2
    kill -KILL "${dir#/proc/}" 2>/dev/null || true
  done
}

# Ends the prefix's server, if one is up, and waits for it and its processes
# to end.
end_server() {
  step 20 "-ending the prefix's server" wineserver -k
  step 20 "waiting for the prefix's server to end" wineserver -w
}

case "$1" in
  start)
    # A server an interrupted series left: the new one must be the only one.
    end_server
    step 60 "making the prefix" wineboot --init
    # wineboot's services go on starting after it has returned; the server
    # it used ends of itself once they have settled. Ending it sooner races
    # a service that is still starting, which then hangs on a server of its
    # own.
    step 30 "waiting for wineboot's server to end" wineserver -w
    # Its standard streams are not the caller's, or a caller that reads them
    # to the end would wait for the server.
    step 10 "starting the lasting server" sh -c 'wineserver -p300 </dev/null >/dev/null 2>&1'
    ;;
  stop)
    end_server
    end_prefix_processes
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
