#!/bin/sh
# Builds the tool and starts it. Without a USB serial adapter (or with --simulate) it also
# starts the simulated relay module as port 1, and stops it when the tool ends.
#   scripts/run.sh [--simulate | --no-simulate]
set -eu
cd "$(dirname "$0")/.."

simulate=auto
for arg in "$@"; do
    case "$arg" in
    --simulate) simulate=yes ;;
    --no-simulate) simulate=no ;;
    *)
        echo "usage: scripts/run.sh [--simulate | --no-simulate]" >&2
        exit 2
        ;;
    esac
done
if [ "$simulate" = auto ]; then
    simulate=yes
    for device in /dev/ttyUSB* /dev/ttyACM*; do
        [ -e "$device" ] && simulate=no && break
    done
fi

# The window needs a display; say so at once instead of building and starting a module for
# nothing. relayctl runs the same procedures from a terminal.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the tool on (DISPLAY and WAYLAND_DISPLAY are unset); from a terminal, use build/relayctl (scripts/build.sh relayctl)." >&2
    exit 1
fi

# Only the three programs: the tests and benchmarks are built by scripts/test.sh.
scripts/build.sh relaytool relayctl relaysim

if [ "$simulate" = no ]; then
    exec build/relaytool
fi

link=build/ports/COM1
log=build/relaysim.log
hint='In the tool type port 1 and baud rate 9600, then click "启动".'
# The module makes its link and marks it as its own. A link that a module which ended left
# behind is replaced by the module itself; the link of a module that still runs (one an
# earlier run left, or one started by hand) is never touched: the module refuses it with
# status 3, and that module is used as it is.
build/relaysim --link "$link" >"$log" 2>&1 &
sim=$!
tool=""
stop() {
    [ -n "$tool" ] && kill "$tool" 2>/dev/null && wait "$tool" 2>/dev/null
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    return 0
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The module reports its line once it is up and linked; a link that is already there proves
# nothing.
tries=0
until grep -q -e '"event":"ready"' -e 'simulated relay module on' "$log" 2>/dev/null; do
    if ! kill -0 "$sim" 2>/dev/null; then
        refused=0
        wait "$sim" || refused=$?
        sim=""
        if [ "$refused" -eq 3 ]; then
            echo "A simulated relay module is already running as port 1: using it. $hint"
            exec build/relaytool
        fi
        echo "The simulated relay module did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    if [ "$tries" -ge 100 ]; then
        echo "The simulated relay module did not start within 10 s:" >&2
        cat "$log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done

echo "No serial adapter in use: started the simulated relay module as port 1 (log: $log). $hint"
# In the background, so that a signal to this script reaches the trap at once.
build/relaytool &
tool=$!
status=0
wait "$tool" || status=$?
tool=""
exit "$status"
