#!/bin/sh
# Configures and builds into build/: everything (tool, tests, benchmarks), or only the targets
# named. --werror makes warnings errors, as the CI build has them.
#   scripts/build.sh [--werror] [target...]
set -eu
cd "$(dirname "$0")/.."
werror=""
if [ "${1:-}" = "--werror" ]; then
    werror="-DRELAY_WERROR=ON"
    shift
fi
scripts/setup.sh
# shellcheck disable=SC2086
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $werror >/dev/null
if [ "$#" -gt 0 ]; then
    for target in "$@"; do
        set -- "$@" --target "$target"
        shift
    done
fi
cmake --build build -j"$(nproc)" "$@"
