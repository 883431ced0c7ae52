#!/usr/bin/env bash
# make stress: crash safety and the big cases. Minutes, not part of make test.
#
#   tools/stress/run-stress.sh BUILD_DIR
#
# 1. Crash points: quelfin-convert --in-place, --scramble, a desktop Save and a desktop Save As
#    die (_exit) at their 1st, 2nd, ... last file call, on a file with one name (replaced by a new
#    file) and, for the first three, with two names (rewritten in place through a recovery file).
#    After every death the file is byte for byte as before or as the complete result, or its
#    rewrite in place was cut short and quelfin-convert --recover completes it; once another run
#    has worked in the folder no temporary file is left; a rerun succeeds. The same for
#    --in-place on file systems the machine cannot mount, emulated through the fault seam
#    (QUELFIN_EMULATE): exFAT (no rename flags, hard links, unnamed files or extended
#    attributes) and a bind-mounted file (EBUSY on rename, so rewritten in place).
# 2. Random kills: the same programs on a large file get SIGKILL at a random moment, with the
#    same checks.
# 3. The big case (3 GiB, streamed and as a sparse file on disk) through each step of
#    quelfin-convert, and a 200 MiB line without LF: peak RSS under 16 MiB, output equal to
#    expand, tr and a naive CR-before-LF reader where they apply.
#
# Environment: STRESS_TMP (scratch folder, default BUILD_DIR/stress-tmp; about 7 GB free needed),
# STRESS_KILLS (random kills per program, default 20), STRESS_BIG (default 3G),
# STRESS_KILL_SIZE (size of the killed file, default 100M).
set -uo pipefail

BUILD=$(cd "${1:?usage: run-stress.sh BUILD_DIR}" && pwd)
KILLS=${STRESS_KILLS:-20}
BIG=${STRESS_BIG:-3G}
BIG_BYTES=$(numfmt --from=iec "$BIG") || exit 1
KILL_SIZE=${STRESS_KILL_SIZE:-100M}
RSS_LIMIT_KB=16384

cmake --build "$BUILD" -j "$(nproc)" --target quelfin-convert quelfin-convert-hooked \
    quelfin-save-driver quelfin-stress-gen gen-corpus >/dev/null || exit 1
CONVERT=$BUILD/quelfin-convert
HOOKED=$BUILD/tools/hooks/quelfin-convert-hooked
DRIVER=$BUILD/tools/stress/quelfin-save-driver
GEN=$BUILD/tools/stress/quelfin-stress-gen
CORPUS=$BUILD/gen-corpus

TMP=${STRESS_TMP:-$BUILD/stress-tmp}
rm -rf "$TMP" && mkdir -p "$TMP" || exit 1
trap 'rm -rf "$TMP"' EXIT
export LC_ALL=C
# The records of interrupted rewrites stay out of the user's own state folder.
export XDG_STATE_HOME=$TMP/state

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Totals over every death (crash point or kill), in the form of the fault sweeps' summary.
operations=0 injected=0 survived=0 lost=0

# The scrambling under number $1 computed by tr from the byte rules: swap(b XOR K), K = (N + 511)
# mod 256.
scramble_ref() {
    local k=$((($1 + 511) % 256)) b x from="" to=""
    for ((b = 0; b < 256; b++)); do
        x=$((b ^ k))
        from+=$(printf '\\%03o' $b)
        to+=$(printf '\\%03o' $(((x << 4 | x >> 4) & 255)))
    done
    tr "$from" "$to"
}

# same FILE REFERENCE: byte for byte equal.
same() { cmp -s "$1" "$2"; }

# The number of temporary files of ours in a folder.
temporaries() { find "$1" -maxdepth 1 -name '.quelfin-*' | wc -l; }

############################################################################################
# 1. Crash points
############################################################################################

# settle NAME FILE BEFORE AFTER WORKDIR: what a death left, once quelfin-convert --recover has
# finished any rewrite in place the death cut short (as the next run touching the file would).
# Prints "before", "after", "recovered" (--recover finished a rewrite and the file is complete)
# or "mixture"; then another run works in WORKDIR and every temporary file the death left must
# be gone ("leftover" is printed on a second line otherwise).
settle() {
    local name=$1 file=$2 before=$3 after=$4 work=$5 state=mixture finished
    finished=$("$CONVERT" --recover 2>&1)
    if same "$file" "$before"; then
        state=before
    elif same "$file" "$after"; then
        state=after
        [[ $finished == *"finished the interrupted rewrite"* ]] && state=recovered
    fi
    # The sweeping run sees the file system as the dead one did (QUELFIN_EMULATE, if set).
    "$HOOKED" "$before" -o "$work/swept.out" >/dev/null 2>&1
    rm -f "$work/swept.out"
    echo "$state"
    [ "$(temporaries "$work")" -eq 0 ] || echo leftover
}

# crash_points NAME FILE BEFORE AFTER WORKDIR TWIN CMD...
#   CMD works on FILE (in WORKDIR), which holds BEFORE; a complete run leaves AFTER. TWIN 1 gives
#   FILE a second name first. Runs CMD once to count its file calls, then once dying at each
#   call; checks FILE after each death and that a rerun then gives AFTER.
crash_points() {
    local name=$1 file=$2 before=$3 after=$4 work=$5 twin=$6
    shift 6
    reset() {
        rm -rf "$work" && mkdir -p "$work" && cp "$before" "$file"
        [ "$twin" -eq 1 ] && ln "$file" "$work/twin"
        rm -rf "$XDG_STATE_HOME"
    }
    reset
    QUELFIN_COUNT_CALLS="$TMP/count" "$@" >/dev/null 2>&1 || fail "$name: counting run failed"
    local calls
    calls=$(cut -d' ' -f1 "$TMP/count")
    same "$file" "$after" || fail "$name: the counting run's result is not the reference"
    local deaths=0 asBefore=0 asAfter=0 recovered=0 mixtures=0 leftovers=0 reruns=0
    for ((n = 1; n <= calls; n++)); do
        reset
        QUELFIN_CRASH_AT=$n "$@" >/dev/null 2>&1
        local rc=$?
        operations=$((operations + 1))
        if [ $rc -ne 70 ]; then
            fail "$name: call $n of $calls: exit status $rc, not the crash"
            continue
        fi
        deaths=$((deaths + 1))
        injected=$((injected + 1))
        local outcome
        outcome=$(settle "$name" "$file" "$before" "$after" "$work")
        case $outcome in
            before*) asBefore=$((asBefore + 1)) ;;
            after*) asAfter=$((asAfter + 1)) ;;
            recovered*) recovered=$((recovered + 1)) ;;
            *)
                mixtures=$((mixtures + 1))
                lost=$((lost + $(stat -c %s "$before")))
                fail "$name: death at call $n left a mixture"
                continue
                ;;
        esac
        if [[ $outcome == *leftover ]]; then
            leftovers=$((leftovers + 1))
            fail "$name: death at call $n left a temporary file"
            continue
        fi
        [ "$twin" -eq 1 ] && ! same "$work/twin" "$file" && {
            fail "$name: death at call $n: the second name differs"
            continue
        }
        survived=$((survived + 1))
        # A rerun over what the death left succeeds.
        if same "$file" "$before"; then
            if "$@" >/dev/null 2>&1 && same "$file" "$after"; then
                reruns=$((reruns + 1))
            else
                fail "$name: the rerun after a death at call $n failed"
            fi
        else
            reruns=$((reruns + 1))
        fi
    done
    echo "crash points: $name: $calls calls, $deaths deaths, as before $asBefore," \
        "complete $asAfter, completed by --recover $recovered, mixtures $mixtures," \
        "temporaries left $leftovers, reruns ok $reruns"
}

echo "== crash points"
"$CORPUS" --seed=11 600K >"$TMP/text" || exit 1
printf 'a\tb\tc\n' >>"$TMP/text"
STEPS=(--case=upper --tabs-to-spaces --tab-width=4 --width=1,1,1,1,1)

"$CONVERT" "${STEPS[@]}" "$TMP/text" -o "$TMP/text.converted"
scramble_ref 4321 <"$TMP/text" >"$TMP/text.scrambled"
mkdir -p "$TMP/ref" && cp "$TMP/text" "$TMP/ref/s.txt"
"$DRIVER" "$TMP/ref/s.txt" && cp "$TMP/ref/s.txt" "$TMP/text.saved" || fail "desktop Save failed"
for twin in 0 1; do
    names=$([ $twin -eq 1 ] && echo ", two names" || echo "")
    crash_points "quelfin-convert --in-place$names" "$TMP/c/f.txt" "$TMP/text" \
        "$TMP/text.converted" "$TMP/c" $twin "$HOOKED" "${STEPS[@]}" --in-place "$TMP/c/f.txt"
    crash_points "quelfin-convert --scramble$names" "$TMP/c/f.txt" "$TMP/text" \
        "$TMP/text.scrambled" "$TMP/c" $twin "$HOOKED" --scramble=4321 "$TMP/c/f.txt"
    crash_points "desktop Save (open, case, tabs, Save)$names" "$TMP/d/s.txt" "$TMP/text" \
        "$TMP/text.saved" "$TMP/d" $twin "$DRIVER" "$TMP/d/s.txt"
done
EXFAT=no-rename-flags,no-hard-links,no-unnamed-files,no-xattrs
QUELFIN_EMULATE=$EXFAT crash_points "quelfin-convert --in-place, as on exFAT" "$TMP/c/f.txt" \
    "$TMP/text" "$TMP/text.converted" "$TMP/c" 0 "$HOOKED" "${STEPS[@]}" --in-place "$TMP/c/f.txt"
QUELFIN_EMULATE=busy-target="$TMP/c/f.txt" crash_points \
    "quelfin-convert --in-place, a bind-mounted file" "$TMP/c/f.txt" "$TMP/text" \
    "$TMP/text.converted" "$TMP/c" 0 "$HOOKED" "${STEPS[@]}" --in-place "$TMP/c/f.txt"
QUELFIN_EMULATE=busy-target="$TMP/d/s.txt" crash_points "desktop Save, a bind-mounted source" \
    "$TMP/d/s.txt" "$TMP/text" "$TMP/text.saved" "$TMP/d" 0 "$DRIVER" "$TMP/d/s.txt"

# Save As over an existing file: the target is as before or complete, the source never changes.
printf 'the old target\n' >"$TMP/target.before"
saveas_points() {
    local work=$TMP/e calls n rc deaths=0 whole=0
    rm -rf "$work" && mkdir -p "$work" && cp "$TMP/text" "$work/s.txt"
    cp "$TMP/target.before" "$work/t.txt"
    QUELFIN_COUNT_CALLS="$TMP/count" "$DRIVER" "$work/s.txt" "$work/t.txt" || fail "Save As failed"
    same "$work/t.txt" "$TMP/text.saved" || fail "Save As: not the reference"
    calls=$(cut -d' ' -f1 "$TMP/count")
    for ((n = 1; n <= calls; n++)); do
        rm -rf "$work" && mkdir -p "$work" && cp "$TMP/text" "$work/s.txt"
        cp "$TMP/target.before" "$work/t.txt"
        QUELFIN_CRASH_AT=$n "$DRIVER" "$work/s.txt" "$work/t.txt" >/dev/null 2>&1
        rc=$?
        operations=$((operations + 1))
        [ $rc -eq 70 ] || {
            fail "Save As: call $n: exit status $rc"
            continue
        }
        deaths=$((deaths + 1)) injected=$((injected + 1))
        if same "$work/s.txt" "$TMP/text" &&
            { same "$work/t.txt" "$TMP/target.before" || same "$work/t.txt" "$TMP/text.saved"; }; then
            whole=$((whole + 1)) survived=$((survived + 1))
        else
            lost=$((lost + $(stat -c %s "$TMP/text")))
            fail "Save As: death at call $n left a mixture"
        fi
    done
    echo "crash points: desktop Save As over an existing file: $calls calls, $deaths deaths," \
        "source and target whole $whole"
}
saveas_points

############################################################################################
# 2. Random kills
############################################################################################

# random_kills NAME FILE BEFORE AFTER WORKDIR TWIN CMD...
random_kills() {
    local name=$1 file=$2 before=$3 after=$4 work=$5 twin=$6
    shift 6
    reset() {
        rm -rf "$work" && mkdir -p "$work" && cp "$before" "$file"
        [ "$twin" -eq 1 ] && ln "$file" "$work/twin"
        rm -rf "$XDG_STATE_HOME"
    }
    # The shorter of two timed runs (the first may pay for a cold cache), in microseconds.
    local start end duration=0 t
    for t in 1 2; do
        reset
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || fail "$name: the timing run failed"
        end=$(date +%s%N)
        if [ $duration -eq 0 ] || [ $(((end - start) / 1000)) -lt $duration ]; then
            duration=$(((end - start) / 1000))
        fi
    done
    same "$file" "$after" || fail "$name: the timing run's result is not the reference"
    local i kills=0 asBefore=0 asAfter=0 recovered=0 finished=0 mixtures=0 leftovers=0
    for ((i = 0; i < KILLS; i++)); do
        reset
        "$@" >/dev/null 2>&1 &
        local pid=$! killed=0
        local delay=$(((RANDOM * 32768 + RANDOM) % (duration + 1)))
        sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
        if kill -KILL "$pid" 2>/dev/null; then
            killed=1
            kills=$((kills + 1))
            operations=$((operations + 1)) injected=$((injected + 1))
        else
            finished=$((finished + 1))
        fi
        wait "$pid" 2>/dev/null
        local outcome
        outcome=$(settle "$name" "$file" "$before" "$after" "$work")
        case $outcome in
            before*) asBefore=$((asBefore + 1)) ;;
            after*) asAfter=$((asAfter + 1)) ;;
            recovered*) recovered=$((recovered + 1)) ;;
            *)
                mixtures=$((mixtures + 1))
                lost=$((lost + $(stat -c %s "$before")))
                fail "$name: a kill after ${delay} us left a mixture"
                continue
                ;;
        esac
        if [[ $outcome == *leftover ]]; then
            leftovers=$((leftovers + 1))
            fail "$name: a kill after ${delay} us left a temporary file"
            continue
        fi
        [ $killed -eq 1 ] && survived=$((survived + 1))
        if same "$file" "$before"; then
            "$@" >/dev/null 2>&1 && same "$file" "$after" || fail "$name: rerun after a kill failed"
        fi
    done
    echo "random kills: $name: $kills kills, file as before $asBefore, complete $asAfter" \
        "(of which $finished finished first), completed by --recover $recovered," \
        "mixtures $mixtures, temporaries left $leftovers"
}

echo "== random kills ($KILLS per program, $KILL_SIZE file)"
"$CORPUS" --seed=5 "$KILL_SIZE" >"$TMP/large" || exit 1
"$CONVERT" "${STEPS[@]}" "$TMP/large" -o "$TMP/large.converted"
scramble_ref 99 <"$TMP/large" >"$TMP/large.scrambled"
rm -rf "$TMP/ref" && mkdir -p "$TMP/ref" && cp "$TMP/large" "$TMP/ref/s.txt"
"$DRIVER" "$TMP/ref/s.txt" && mv "$TMP/ref/s.txt" "$TMP/large.saved"
for twin in 0 1; do
    names=$([ $twin -eq 1 ] && echo ", two names" || echo "")
    random_kills "quelfin-convert --in-place$names" "$TMP/k/f.txt" "$TMP/large" \
        "$TMP/large.converted" "$TMP/k" $twin "$HOOKED" "${STEPS[@]}" --in-place "$TMP/k/f.txt"
    random_kills "quelfin-convert --scramble$names" "$TMP/k/f.txt" "$TMP/large" \
        "$TMP/large.scrambled" "$TMP/k" $twin "$HOOKED" --scramble=99 "$TMP/k/f.txt"
    random_kills "desktop Save$names" "$TMP/k/s.txt" "$TMP/large" "$TMP/large.saved" "$TMP/k" \
        $twin "$DRIVER" "$TMP/k/s.txt"
done
QUELFIN_EMULATE=busy-target="$TMP/k/f.txt" random_kills \
    "quelfin-convert --in-place, a bind-mounted file" "$TMP/k/f.txt" "$TMP/large" \
    "$TMP/large.converted" "$TMP/k" 0 "$HOOKED" "${STEPS[@]}" --in-place "$TMP/k/f.txt"
QUELFIN_EMULATE=$EXFAT random_kills "quelfin-convert --in-place, as on exFAT" "$TMP/k/f.txt" \
    "$TMP/large" "$TMP/large.converted" "$TMP/k" 0 "$HOOKED" "${STEPS[@]}" --in-place "$TMP/k/f.txt"
rm -f "$TMP"/large*

############################################################################################
# 3. The big cases
############################################################################################

# A CR in front of every LF: the open copy of LF-only text as a naive reader writes it.
crlf() { perl -pe 'BEGIN { $/ = \1048576 } s/\n/\r\n/g'; }
big_passed=0 big_total=0 peak_max=0

# rss_check NAME: the peak RSS recorded in $TMP/rss is below the limit.
rss_check() {
    local rss
    rss=$(tail -n 1 "$TMP/rss")
    [ "$rss" -gt "$peak_max" ] && peak_max=$rss
    if [ "$rss" -ge "$RSS_LIMIT_KB" ]; then
        fail "$1: peak RSS $rss KB"
        return 1
    fi
    return 0
}

# stream_case NAME GENERATOR REFERENCE STEP...: the generated text through quelfin-convert (standard
# input to standard output) equals the generated text through the shell filter REFERENCE ("" when
# there is none: then only the peak RSS and the exit status count).
stream_case() {
    local name=$1 generator=$2 reference=$3
    shift 3
    big_total=$((big_total + 1))
    local ok=1
    if [ -n "$reference" ]; then
        $generator | /usr/bin/time -f %M -o "$TMP/rss" "$CONVERT" "$@" |
            cmp - <($generator | eval "$reference") >/dev/null || {
            fail "$name: differs from the reference ($reference)"
            ok=0
        }
    else
        local bytes
        bytes=$($generator | /usr/bin/time -f %M -o "$TMP/rss" "$CONVERT" "$@" | wc -c) || {
            fail "$name: failed"
            ok=0
        }
        [ "${bytes:-0}" -gt 0 ] || ok=0
    fi
    rss_check "$name" || ok=0
    [ $ok -eq 1 ] && big_passed=$((big_passed + 1))
    echo "big: $name: $([ $ok -eq 1 ] && echo ok || echo FAILED), peak RSS $(tail -n 1 "$TMP/rss") KB"
}

for kind in "lines $BIG_BYTES" "line $((200 << 20))"; do
    label=$([ "${kind%% *}" = lines ] && echo "$BIG of lines" || echo "a 200M line without LF")
    gen="$GEN $kind"
    echo "== $label through each step"
    stream_case "$label, no step" "$gen" "crlf"
    stream_case "$label, tabs to spaces (4)" "$gen" "expand -t 4 | crlf" --tabs-to-spaces --tab-width=4
    stream_case "$label, tabs to spaces (7)" "$gen" "expand -t 7 | crlf" --tabs-to-spaces --tab-width=7
    stream_case "$label, tabs to commas" "$gen" "tr '\t' ',' | crlf" --tabs-to-commas
    stream_case "$label, commas to tabs" "$gen" "tr ',' '\t' | crlf" --commas-to-tabs
    stream_case "$label, upper case" "$gen" "tr a-z A-Z | crlf" --case=upper
    stream_case "$label, lower case" "$gen" "tr A-Z a-z | crlf" --case=lower
done
# The conversions without an outside reference get mixed Shift_JIS text of the same size.
gen="$CORPUS --seed=3 $BIG_BYTES"
echo "== $BIG of mixed Shift_JIS text through the character conversions"
stream_case "$BIG Shift_JIS, width to full" "$gen" "" --width=1,1,1,1,1
stream_case "$BIG Shift_JIS, width to half" "$gen" "" --width=2,3,2,2,2
stream_case "$BIG Shift_JIS, symbols" "$gen" "" --symbol=1,1,1,1,1,1,1
stream_case "$BIG Shift_JIS, kana" "$gen" "" --kana=to-katakana
stream_case "$BIG Shift_JIS, every step" "$gen" "" --width=1,1,1,1,1 --symbol=2,2,2,2,2,2,2 \
    --case=lower --kana=to-hiragana --tabs-to-commas --commas-to-tabs --tabs-to-spaces --tab-width=8

# A tab under the largest tab width: 2^31 - 2 blanks, streamed.
big_total=$((big_total + 1))
bytes=$(printf 'a\tb\n' | /usr/bin/time -f %M -o "$TMP/rss" "$CONVERT" --tabs-to-spaces \
    --tab-width=2147483647 | wc -c)
if [ "$bytes" = 2147483650 ] && rss_check "tab width 2147483647"; then
    big_passed=$((big_passed + 1))
    echo "big: a tab under tab width 2147483647: ok, $bytes bytes, peak RSS $(tail -n 1 "$TMP/rss") KB"
else
    fail "a tab under tab width 2147483647: $bytes bytes"
fi

# On disk: a sparse file of $BIG with text at its start, across 2 GiB and at its end, converted
# to a file, in place, scrambled and restored. Offsets past 2^31 must be right.
echo "== a sparse $BIG file on disk"
sparse=$TMP/sparse.txt
truncate -s "$BIG_BYTES" "$sparse"
size=$(stat -c %s "$sparse")
island() { printf 'tab\there,comma\nline\tTWO\n' | dd of="$sparse" bs=1 seek="$1" conv=notrunc status=none; }
island 0
island $((2147483648 - 10))
island $((size - 40))
disk_case() {
    local name=$1 ok=$2
    big_total=$((big_total + 1))
    rss_check "$name" || ok=0
    [ "$ok" -eq 1 ] && big_passed=$((big_passed + 1)) || fail "$name"
    echo "big: $name: $([ "$ok" -eq 1 ] && echo ok || echo FAILED), peak RSS $(tail -n 1 "$TMP/rss") KB"
}
/usr/bin/time -f %M -o "$TMP/rss" "$CONVERT" --tabs-to-commas "$sparse" -o "$TMP/out.txt"
cmp -s "$TMP/out.txt" <(tr '\t' ',' <"$sparse" | crlf)
disk_case "sparse $BIG, tabs to commas into a file" $((1 - $?))
rm -f "$TMP/out.txt"
want=$(tr a-z A-Z <"$sparse" | crlf | md5sum)
/usr/bin/time -f %M -o "$TMP/rss" "$CONVERT" --case=upper --in-place "$sparse"
[ "$(md5sum <"$sparse")" = "$want" ]
disk_case "sparse $BIG, upper case in place" $((1 - $?))
before=$(md5sum <"$sparse")
size=$(stat -c %s "$sparse")
want=$(scramble_ref 2024 <"$sparse" | md5sum)
/usr/bin/time -f %M -o "$TMP/rss" "$CONVERT" --scramble=2024 "$sparse"
[ "$(stat -c %s "$sparse")" -eq "$size" ] && [ "$(md5sum <"$sparse")" = "$want" ]
disk_case "sparse $BIG, scrambled" $((1 - $?))
/usr/bin/time -f %M -o "$TMP/rss" "$CONVERT" --restore=2024 "$sparse"
[ "$(md5sum <"$sparse")" = "$before" ]
disk_case "sparse $BIG, restored" $((1 - $?))
rm -f "$sparse"

############################################################################################
echo "== summary"
echo "crash and kill deaths: operations: $operations, faults injected: $injected," \
    "faults survived: $survived, bytes lost: $lost"
echo "big cases: $big_passed of $big_total passed, largest peak RSS $peak_max KB" \
    "(limit $RSS_LIMIT_KB KB)"
if [ "$failures" -gt 0 ]; then
    echo "stress: $failures failures"
    exit 1
fi
echo "stress: all passed"
