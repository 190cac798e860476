#!/bin/bash
# Proves that the tests notice a wrong byte or a wrong wait on the bus: changes the code on
# purpose, one change at a time, rebuilds, runs the whole suite and puts the file back. Every
# fixed frame's command bytes, every entry kind and parameter byte, every wait (and the hosts
# that take them), and the same frames and the timing of the simulated module are changed in
# turn. A change the suite does not fail on "SURVIVED": a wrong byte or wait could reach the
# modules unnoticed.
#
#   scripts/check-mutations.sh [--list] [WORD...]
#
# WORDs keep only the changes whose line contains one of them (e.g. FrameDecoder, wait, 4D).
# --list prints the changes without making any, and checks that the code still holds each
# text they change. One line per change on standard output, progress on standard error.
# Status 0 when every change was caught, 1 when one survived (or could not be made or built),
# 2 when the suite fails without any change.
#
# Builds into build-mutations/ (never build/), with warnings as errors as the CI build has them.
# Each change is undone with a git checkout of its one file, also on Ctrl-C or a kill; files
# with changes of their own are refused rather than overwritten. A full run takes an hour and a
# half on two cores.
set -u
cd "$(dirname "$0")/.." || exit 2
export QT_QPA_PLATFORM=offscreen
root=$PWD
build=$root/build-mutations
logs=$build/mutation-logs

listOnly=false
words=()
for argument in "$@"; do
    case $argument in
    --list) listOnly=true ;;
    -h | --help)
        sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    -*)
        echo "check-mutations: unknown option $argument" >&2
        exit 2
        ;;
    *) words+=("$argument") ;;
    esac
done

# The files changed; each is restored from git, so none may hold work that is not committed.
mutatedFiles=(protocol/Frames.h protocol/EntryEncoding.cpp protocol/Procedures.h
    protocol/Procedures.cpp app/WindowProcedureHost.cpp ctl/TerminalHost.cpp
    link/WaitWithEvents.cpp simmodel/FrameDecoder.cpp simmodel/Framing.cpp simmodel/Framing.h
    simmodel/RelayModule.h)

child=""      # the build or test run going on, in a process group of its own
changed=""    # the file changed at the moment, restored on any exit
restore()
{
    if [ -n "$changed" ]; then
        git -C "$root" checkout -q -- "$changed"
        changed=""
    fi
}
# Ends the run going on with everything it started; what does not end within five seconds
# is killed.
stopChild()
{
    [ -n "$child" ] || return 0
    kill -TERM -- "-$child" 2>/dev/null
    wait "$child" 2>/dev/null
    local tries=50
    while kill -0 -- "-$child" 2>/dev/null && [ "$tries" -gt 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    kill -KILL -- "-$child" 2>/dev/null
    child=""
}
# The signal may come while a run's output goes to its log: the message goes to the standard
# error the script was started with.
exec 3>&2
onSignal()
{
    stopChild
    restore
    echo "check-mutations: interrupted; every file is as it was" >&3
    exit 130
}
trap onSignal INT TERM HUP
trap restore EXIT

# Runs a command in a process group of its own, so that an interrupt ends it with everything it
# started (the tests start relaysim and relayctl); its status is the command's.
runGroup()
{
    setsid "$@" &
    child=$!
    wait "$child"
    local status=$?
    child=""
    return $status
}

buildAll()
{
    runGroup cmake --build "$build" -j2 >"$1" 2>&1
}

# Runs the whole suite; sets `failed` to the names of the suites that failed, empty when all
# passed. No subshell: an interrupt must find the run it has to end.
failed=""
runSuite()
{
    local list=$build/Testing/Temporary/LastTestsFailed.log
    rm -f "$list"
    failed=""
    runGroup ctest --test-dir "$build" -j2 --output-on-failure >"$1" 2>&1 && return 0
    if [ -f "$list" ]; then
        failed=$(cut -d: -f2- "$list" | tr '\n' ' ')
        failed=${failed% }
    else
        failed="(ctest failed: see $1)"
    fi
}

total=0
caught=0
survived=0
broken=0
selected()
{
    [ "${#words[@]}" -eq 0 ] && return 0
    local word
    for word in "${words[@]}"; do
        case "$1" in *"$word"*) return 0 ;; esac
    done
    return 1
}

# change FILE WHAT OLD NEW: OLD must occur in FILE exactly once; it is replaced by NEW, the tree
# is built, the suite run, and FILE put back.
change()
{
    local file=$1 what=$2 old=$3 new=$4
    local name="$file: $what"
    selected "$name" || return 0
    total=$((total + 1))
    local count
    count=$(OLD=$old perl -0777 -ne 'my $n = () = /\Q$ENV{OLD}\E/g; print $n' "$file")
    if [ "$count" != 1 ]; then
        printf 'NOT MADE  %s  (the text %s is there %s times, not once: the code moved)\n' \
            "$name" "$old" "$count"
        broken=$((broken + 1))
        return 0
    fi
    if $listOnly; then
        echo "$name"
        return 0
    fi
    local log
    log=$logs/$(printf '%03d' "$total")
    echo "[$total] $name" >&2
    changed=$file
    OLD=$old NEW=$new perl -0777 -i -pe 's/\Q$ENV{OLD}\E/$ENV{NEW}/' "$file"
    if ! buildAll "$log.build"; then
        restore
        printf 'NOT BUILT %s  (see %s)\n' "$name" "$log.build"
        broken=$((broken + 1))
        return 0
    fi
    runSuite "$log.test"
    restore
    if [ -n "$failed" ]; then
        printf 'caught    %s  [%s]\n' "$name" "$failed"
        caught=$((caught + 1))
    else
        printf 'SURVIVED  %s\n' "$name"
        survived=$((survived + 1))
    fi
}

if ! $listOnly; then
    if ! git diff --quiet HEAD -- "${mutatedFiles[@]}"; then
        echo "check-mutations: these files have changes that are not committed, which a restore" \
            "would lose; commit or stash them first:" >&2
        git diff --name-only HEAD -- "${mutatedFiles[@]}" >&2
        exit 2
    fi
    mkdir -p "$logs"
    echo "building $build and running the suite once without changes" >&2
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRELAY_WERROR=ON \
        >"$logs/configure" 2>&1 || { echo "configure failed: see $logs/configure" >&2; exit 2; }
    buildAll "$logs/unchanged.build" || { echo "build failed: see $logs/unchanged.build" >&2; exit 2; }
    runSuite "$logs/unchanged.test"
    if [ -n "$failed" ]; then
        echo "check-mutations: the suite fails without any change ($failed): see" \
            "$logs/unchanged.test" >&2
        exit 2
    fi
fi

# The tool's fixed frames: FD, the prefix 66 66 66 66 (67 for the mode frames), three command
# bytes, DF; the address frame carries its byte between FD 66 66 66 88 DD FF and CF.
F=protocol/Frames.h
change $F "network setup FF 00 FF -> FE 00 FF" '"FD66666666FF00FFDF"' '"FD66666666FE00FFDF"'
change $F "network setup FF 00 FF -> FF 02 FF" '"FD66666666FF00FFDF"' '"FD66666666FF02FFDF"'
change $F "network setup FF 00 FF -> FF 00 FE" '"FD66666666FF00FFDF"' '"FD66666666FF00FEDF"'
change $F "network setup prefix -> 66 66 67 66" '"FD66666666FF00FFDF"' '"FD66666766FF00FFDF"'
change $F "network setup head FD -> FC" '"FD66666666FF00FFDF"' '"FC66666666FF00FFDF"'
change $F "network setup tail DF -> DE" '"FD66666666FF00FFDF"' '"FD66666666FF00FFDE"'
change $F "panel FF 01 FF -> FE 01 FF" '"FD66666666FF01FFDF"' '"FD66666666FE01FFDF"'
change $F "panel FF 01 FF -> FF 03 FF" '"FD66666666FF01FFDF"' '"FD66666666FF03FFDF"'
change $F "panel FF 01 FF -> FF 01 FE" '"FD66666666FF01FFDF"' '"FD66666666FF01FEDF"'
change $F "panel prefix -> 66 67 66 66" '"FD66666666FF01FFDF"' '"FD66676666FF01FFDF"'
change $F "mode 0 C0 -> C4" '"FD66666667AAC9C0DF"' '"FD66666667AAC9C4DF"'
change $F "mode 1 C1 -> C5" '"FD66666667AAC9C1DF"' '"FD66666667AAC9C5DF"'
change $F "mode 2 C2 -> C6" '"FD66666667AAC9C2DF"' '"FD66666667AAC9C6DF"'
change $F "mode 0 AA C9 -> AB C9" '"FD66666667AAC9C0DF"' '"FD66666667ABC9C0DF"'
change $F "mode 1 AA C9 -> AA C8" '"FD66666667AAC9C1DF"' '"FD66666667AAC8C1DF"'
change $F "mode 0 prefix 67 -> 66" '"FD66666667AAC9C0DF"' '"FD66666666AAC9C0DF"'
change $F "mode 1 prefix 67 -> 68" '"FD66666667AAC9C1DF"' '"FD66666668AAC9C1DF"'
change $F "mode 2 prefix 67 -> 66" '"FD66666667AAC9C2DF"' '"FD66666666AAC9C2DF"'
change $F "mode 2 prefix 66 66 66 -> 66 76 66" '"FD66666667AAC9C2DF"' '"FD66766667AAC9C2DF"'
change $F "mode index 1 sends mode 2's frame" 'case 1:
        return modeRockerSwitch;' 'case 1:
        return modeSensor;'
change $F "address head FD -> FC" '"FD66666688DDFF"' '"FC66666688DDFF"'
change $F "address head 66 -> 67" '"FD66666688DDFF"' '"FD66676688DDFF"'
change $F "address head 88 -> 89" '"FD66666688DDFF"' '"FD66666689DDFF"'
change $F "address head DD -> DC" '"FD66666688DDFF"' '"FD66666688DCFF"'
change $F "address head FF -> FE" '"FD66666688DDFF"' '"FD66666688DDFE"'
change $F "address tail CF -> CE" 'addressTail = "CF"' 'addressTail = "CE"'
change $F "learning start AA AA AA -> AB AA AA" '"FD66666666AAAAAADF"' '"FD66666666ABAAAADF"'
change $F "learning start AA AA AA -> AA AB AA" '"FD66666666AAAAAADF"' '"FD66666666AAABAADF"'
change $F "learning start AA AA AA -> AA AA AB" '"FD66666666AAAAAADF"' '"FD66666666AAAAABDF"'
change $F "learning start prefix -> 66 66 66 67" '"FD66666666AAAAAADF"' '"FD66666667AAAAAADF"'
change $F "learning end AA AA BB -> AB AA BB" '"FD66666666AAAABBDF"' '"FD66666666ABAABBDF"'
change $F "learning end AA AA BB -> AA AB BB" '"FD66666666AAAABBDF"' '"FD66666666AAABBBDF"'
change $F "learning end AA AA BB -> AA AA BC" '"FD66666666AAAABBDF"' '"FD66666666AAAABCDF"'
change $F "learning end prefix -> 67 66 66 66" '"FD66666666AAAABBDF"' '"FD67666666AAAABBDF"'
change $F "erase AA BB Fn -> AE BB Fn" '"FD66666666AABBF"' '"FD66666666AEBBF"'
change $F "erase AA BB Fn -> AA BC Fn" '"FD66666666AABBF"' '"FD66666666AABCF"'
change $F "erase AA BB Fn -> AA BB En" '"FD66666666AABBF"' '"FD66666666AABBE"'
change $F "erase prefix -> 66 66 67 66" '"FD66666666AABBF"' '"FD66666766AABBF"'
change $F "erase area digit n -> n+1" '"FD66666666AABBF" + QByteArray::number(area)' \
    '"FD66666666AABBF" + QByteArray::number(area + 1)'
change $F "erase area digit 3 -> 0" '"FD66666666AABBF" + QByteArray::number(area)' \
    '"FD66666666AABBF" + QByteArray::number(area % 3)'
change $F "area start AA AB An -> AE AB An" '"FD66666666AAABA"' '"FD66666666AEABA"'
change $F "area start AA AB An -> AA AC An" '"FD66666666AAABA"' '"FD66666666AAACA"'
change $F "area start AA AB An -> AA AB Cn" '"FD66666666AAABA"' '"FD66666666AAABC"'
change $F "area start prefix -> 66 67 66 66" '"FD66666666AAABA"' '"FD66676666AAABA"'
change $F "area start area digit n -> n+1" '"FD66666666AAABA" + QByteArray::number(area)' \
    '"FD66666666AAABA" + QByteArray::number(area + 1)'
change $F "area start area digit 3 -> 0" '"FD66666666AAABA" + QByteArray::number(area)' \
    '"FD66666666AAABA" + QByteArray::number(area % 3)'
change $F "area end AA AB Bn -> AE AB Bn" '"FD66666666AAABB"' '"FD66666666AEABB"'
change $F "area end AA AB Bn -> AA AC Bn" '"FD66666666AAABB"' '"FD66666666AAACB"'
change $F "area end AA AB Bn -> AA AB Cn" '"FD66666666AAABB"' '"FD66666666AAABC"'
change $F "area end prefix -> 67 66 66 66" '"FD66666666AAABB"' '"FD67666666AAABB"'
change $F "area end area digit n -> n+1" '"FD66666666AAABB" + QByteArray::number(area)' \
    '"FD66666666AAABB" + QByteArray::number(area + 1)'
change $F "area end area digit 3 -> 0" '"FD66666666AAABB" + QByteArray::number(area)' \
    '"FD66666666AAABB" + QByteArray::number(area % 3)'

# Entry frames: FD DF, kind, relay, parameter, entry number, data.
E=protocol/EntryEncoding.cpp
change $E "switch off kind 1D -> 1E" '"FDDF1D" + relayPair + "00"' '"FDDF1E" + relayPair + "00"'
change $E "switch on kind 1D -> 1E" '"FDDF1D" + relayPair + "01"' '"FDDF1E" + relayPair + "01"'
change $E "toggle kind 2D -> 2E" '"FDDF2D"' '"FDDF2E"'
change $E "jog kind 3D -> 3E" '"FDDF3D"' '"FDDF3E"'
change $E "scene kind 4D -> 4E" '"FDDF4DFFFF"' '"FDDF4EFFFF"'
change $E "feedback kind 5D -> 5E" '"FDDF5D"' '"FDDF5E"'
change $E "switch off parameter 00 -> 02" 'relayPair + "00"' 'relayPair + "02"'
change $E "switch on parameter 01 -> 02" 'relayPair + "01"' 'relayPair + "02"'
change $E "toggle parameter FF -> FE" '"FDDF2D" + relayPair + "FF"' '"FDDF2D" + relayPair + "FE"'
change $E "jog parameter FF -> FE" '"FDDF3D" + relayPair + "FF"' '"FDDF3D" + relayPair + "FE"'
change $E "scene relay byte FF -> FE" '"FDDF4DFFFF"' '"FDDF4DFEFF"'
change $E "scene parameter FF -> FE" '"FDDF4DFFFF"' '"FDDF4DFFFE"'
change $E "feedback relay and parameter swapped" 'byteToHexPair(relay) + byteToHexPair(function)' \
    'byteToHexPair(function) + byteToHexPair(relay)'
change $E "entry head FD DF -> FD DE (jog)" '"FDDF3D"' '"FDDE3D"'
change $E "entry number n -> n+1" 'byteToHexPair(entry.entryNumber)' \
    'byteToHexPair(entry.entryNumber + 1)'

# The waits, each a millisecond longer, and the rules behind them.
W=protocol/Procedures.h
change $W "wait after a frame: one more millisecond" 'return int(hexCharacters);' \
    'return int(hexCharacters) + 1;'
change $W "wait after a frame: per byte, not per character" 'return int(hexCharacters);' \
    'return int(hexCharacters / 2);'
change $W "wait beforeCommandFrame 100 -> 101" 'beforeCommandFrame = 100;' 'beforeCommandFrame = 101;'
change $W "wait afterCommandFrame 100 -> 101" 'afterCommandFrame = 100;' 'afterCommandFrame = 101;'
change $W "wait beforeEraseFrame 20 -> 21" 'beforeEraseFrame = 20;' 'beforeEraseFrame = 21;'
change $W "wait afterEraseFrame 100 -> 101" 'afterEraseFrame = 100;' 'afterEraseFrame = 101;'
change $W "wait beforeLearningStart 20 -> 21" 'beforeLearningStart = 20;' 'beforeLearningStart = 21;'
change $W "wait afterLearningStart 200 -> 201" 'afterLearningStart = 200;' 'afterLearningStart = 201;'
change $W "wait afterAreaStart feedback area 100 -> 101" 'area == 3 ? 100 : 200' 'area == 3 ? 101 : 200'
change $W "wait afterAreaStart control areas 200 -> 201" 'area == 3 ? 100 : 200' 'area == 3 ? 100 : 201'
change $W "wait afterAreaStart: the shorter wait for area 2" 'area == 3 ? 100 : 200' \
    'area == 2 ? 100 : 200'
change $W "wait afterEntryFrame 150 -> 151" 'afterEntryFrame = 150;' 'afterEntryFrame = 151;'
change $W "wait beforeAreaEnd 200 -> 201" 'beforeAreaEnd = 200;' 'beforeAreaEnd = 201;'
change $W "wait beforeAreaEndCancelled 20 -> 21" 'beforeAreaEndCancelled = 20;' \
    'beforeAreaEndCancelled = 21;'
change $W "wait afterAreaEnd 200 -> 201" 'afterAreaEnd = 200;' 'afterAreaEnd = 201;'
change $W "wait afterLearningEnd 100 -> 101" 'afterLearningEnd = 100;' 'afterLearningEnd = 101;'
change $W "wait beforeTestSend 50 -> 51" 'beforeTestSend = 50;' 'beforeTestSend = 51;'

# Which wait the procedures take where: the quick close of a session stopped before its entries.
P=protocol/Procedures.cpp
change $P "wait before closing a session stopped while opening: the long one" \
    'return endSessionEarly(step, area, waits::beforeAreaEndCancelled);' \
    'return endSessionEarly(step, area, waits::beforeAreaEnd);'
change $P "wait before closing a declined write: the long one" \
    'if (closeLearningSession(area, waits::beforeAreaEndCancelled) == Step::Stop)' \
    'if (closeLearningSession(area, waits::beforeAreaEnd) == Step::Stop)'
change $P "wait before closing a session stopped between entries: the short one" \
    'return endSessionEarly(step, area, waits::beforeAreaEnd);' \
    'return endSessionEarly(step, area, waits::beforeAreaEndCancelled);'

# The hosts take every wait they are given: the window's, relayctl's, and the real wait under
# the window's.
change app/WindowProcedureHost.cpp "the window's waits halved" \
    'waitWithEvents(milliseconds, [window]' 'waitWithEvents(milliseconds / 2, [window]'
change ctl/TerminalHost.cpp "relayctl's waits halved" 'm_wait(milliseconds, {});' \
    'm_wait(milliseconds / 2, {});'
change link/WaitWithEvents.cpp "a wait ends at half its time" \
    'qint64(milliseconds) * 1000000;' 'qint64(milliseconds) * 500000;'

# The simulated module's own table: a wrong byte there must fail too.
S=simmodel/FrameDecoder.cpp
change $S "network setup FF 00 FF -> FE 00 FF" '"FD66666666FF00FFDF"' '"FD66666666FE00FFDF"'
change $S "network setup FF 00 FF -> FF 02 FF" '"FD66666666FF00FFDF"' '"FD66666666FF02FFDF"'
change $S "network setup FF 00 FF -> FF 00 FE" '"FD66666666FF00FFDF"' '"FD66666666FF00FEDF"'
change $S "network setup prefix -> 66 66 67 66" '"FD66666666FF00FFDF"' '"FD66666766FF00FFDF"'
change $S "panel FF 01 FF -> FE 01 FF" '"FD66666666FF01FFDF"' '"FD66666666FE01FFDF"'
change $S "panel FF 01 FF -> FF 03 FF" '"FD66666666FF01FFDF"' '"FD66666666FF03FFDF"'
change $S "panel FF 01 FF -> FF 01 FE" '"FD66666666FF01FFDF"' '"FD66666666FF01FEDF"'
change $S "mode 0 C0 -> C4" '"FD66666667AAC9C0DF"' '"FD66666667AAC9C4DF"'
change $S "mode 1 C1 -> C5" '"FD66666667AAC9C1DF"' '"FD66666667AAC9C5DF"'
change $S "mode 2 C2 -> C6" '"FD66666667AAC9C2DF"' '"FD66666667AAC9C6DF"'
change $S "mode 1 prefix 67 -> 66" '"FD66666667AAC9C1DF"' '"FD66666666AAC9C1DF"'
change $S "mode 1 taken as mode 2" '{"FD66666667AAC9C1DF", T::Mode, 1}' \
    '{"FD66666667AAC9C1DF", T::Mode, 2}'
change $S "erase 1 F1 -> E1" '"FD66666666AABBF1DF"' '"FD66666666AABBE1DF"'
change $S "erase 2 F2 -> E2" '"FD66666666AABBF2DF"' '"FD66666666AABBE2DF"'
change $S "erase 3 F3 -> E3" '"FD66666666AABBF3DF"' '"FD66666666AABBE3DF"'
change $S "erase 2 taken as area 1" '{"FD66666666AABBF2DF", T::Erase, 2}' \
    '{"FD66666666AABBF2DF", T::Erase, 1}'
change $S "learning start AA AA AA -> AA AA AB" '"FD66666666AAAAAADF"' '"FD66666666AAAAABDF"'
change $S "area start 1 A1 -> C1" '"FD66666666AAABA1DF"' '"FD66666666AAABC1DF"'
change $S "area start 2 A2 -> C2" '"FD66666666AAABA2DF"' '"FD66666666AAABC2DF"'
change $S "area start 3 A3 -> C3" '"FD66666666AAABA3DF"' '"FD66666666AAABC3DF"'
change $S "area start 3 taken as area 1" '{"FD66666666AAABA3DF", T::AreaStart, 3}' \
    '{"FD66666666AAABA3DF", T::AreaStart, 1}'
change $S "area end 1 B1 -> C1" '"FD66666666AAABB1DF"' '"FD66666666AAABC1DF"'
change $S "area end 2 B2 -> C2" '"FD66666666AAABB2DF"' '"FD66666666AAABC2DF"'
change $S "area end 3 B3 -> C3" '"FD66666666AAABB3DF"' '"FD66666666AAABC3DF"'
change $S "area end 2 taken as area 1" '{"FD66666666AAABB2DF", T::AreaEnd, 2}' \
    '{"FD66666666AAABB2DF", T::AreaEnd, 1}'
change $S "learning end AA AA BB -> AA AA BC" '"FD66666666AAAABBDF"' '"FD66666666AAAABCDF"'
change $S "address head FD -> FC" '"\xFD\x66\x66\x66\x88' '"\xFC\x66\x66\x66\x88'
change $S "address head 66 -> 67" '"\xFD\x66\x66\x66\x88' '"\xFD\x66\x67\x66\x88'
change $S "address head 88 -> 89" '\x88\xDD\xFF"' '\x89\xDD\xFF"'
change $S "address head DD -> DC" '\x88\xDD\xFF"' '\x88\xDC\xFF"'
change $S "address head FF -> FE" '\x88\xDD\xFF"' '\x88\xDD\xFE"'
change $S "address tail CF -> CE" 'addressTail[] = "\xCF"' 'addressTail[] = "\xCE"'
change $S "entry head FD DF -> FD DE" 'entryHead[] = "\xFD\xDF"' 'entryHead[] = "\xFD\xDE"'
change $S "entry head FD DF -> FC DF" 'entryHead[] = "\xFD\xDF"' 'entryHead[] = "\xFC\xDF"'
change $S "switch kind 1D -> 1E" '{0x1D,' '{0x1E,'
change $S "toggle kind 2D -> 2E" '{0x2D,' '{0x2E,'
change $S "jog kind 3D -> 3E" '{0x3D,' '{0x3E,'
change $S "scene kind 4D -> 4E" '{0x4D,' '{0x4E,'
change $S "feedback kind 5D -> 5E" '{0x5D,' '{0x5E,'
change $S "entry header 6 bytes -> 5" 'entryHeaderSize = 6;' 'entryHeaderSize = 5;'
change $S "entry relay read from the parameter byte" 'decoded.relay = quint8(frame.at(3));' \
    'decoded.relay = quint8(frame.at(4));'
change $S "entry parameter read from the relay byte" 'decoded.parameter = quint8(frame.at(4));' \
    'decoded.parameter = quint8(frame.at(3));'
change $S "entry number read from the parameter byte" 'decoded.entry = quint8(frame.at(5));' \
    'decoded.entry = quint8(frame.at(4));'

# The simulated module's timing: the idle gap that ends a frame, its answers' spacing, and its
# bounds.
G=simmodel/Framing.cpp
change $G "idle gap 3.5 characters -> 3.6" '(35LL * bitsPerCharacter' '(36LL * bitsPerCharacter'
change $G "idle gap 10 bits per character -> 11" 'bitsPerCharacter = 10;' 'bitsPerCharacter = 11;'
change $G "idle gap at least 3000 us -> 3001" 'floor{3000};' 'floor{3001};'
change $G "idle gap rounded down" '+ rate - 1) / rate' ') / rate'
change $G "a rate change within a frame changes its gap" 'if (m_length == 0)
        m_gap = idleGap(baudRate);' 'm_gap = idleGap(baudRate);'
change simmodel/Framing.h "frame kept to 256 bytes -> 255" 'maxFrameBytes = 256;' \
    'maxFrameBytes = 255;'
change simmodel/RelayModule.h "writes 20 ms apart -> 19" 'writeSpacing{20};' 'writeSpacing{19};'
change simmodel/RelayModule.h "at most 64 writes wait -> 65" 'maxWaitingWrites = 64;' \
    'maxWaitingWrites = 65;'

if $listOnly; then
    [ "$broken" -eq 0 ]
    exit
fi
echo "$total changes: $caught caught, $survived survived, $broken not made or not built"
[ "$survived" -eq 0 ] && [ "$broken" -eq 0 ]
