#!/bin/sh
# Builds and runs every benchmark; prints their figures, then how long the test suite takes.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh
missed=""
for b in build/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    # A benchmark that misses its goal says so and answers 1; the others still run.
    QT_QPA_PLATFORM=offscreen "$b" || missed="$missed $(basename "$b")"
done
echo "== test suite (ctest -j2, built already)"
start=$(date +%s.%N)
(cd build && QT_QPA_PLATFORM=offscreen ctest -j2 >/dev/null) && result=passed || result=FAILED
end=$(date +%s.%N)
echo "test suite $result in $(awk "BEGIN { printf \"%.1f\", $end - $start }") s"
if [ -n "$missed" ]; then
    echo "goals missed by:$missed"
    exit 1
fi
