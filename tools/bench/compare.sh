#!/usr/bin/env bash
# Whole-process comparisons: quelfin-convert beside cp on generated Shift_JIS corpora, on one
# processor, on two and on all of them (taskset), in one run. Each figure is the median of the
# wall times of RUNS runs taken in turns with cp on the same processors (cp into a fresh target,
# ours with -o, which syncs its output before the rename), and the ratio of the medians; peak
# memory (maximum resident set) comes from /usr/bin/time. The nearest existing tools are timed on
# all processors.
#
#   tools/bench/compare.sh BUILD_DIR
#
# Environment: TMPDIR (where the corpora and outputs go), QUELFIN_COMPARE_RUNS (default 5),
# QUELFIN_COMPARE_MIB (size of the generated corpus in MiB, default 1024), QUELFIN_COMPARE_SMALL_MIB
# (the files of empty lines and of half-width katakana, default 100), QUELFIN_COMPARE_CORES
# (the processor counts, default "1 2 all").
set -euo pipefail

build=${1:?usage: compare.sh BUILD_DIR}
conv=$build/quelfin-convert
gen=$build/gen-corpus
opencopy=$build/opencopy-file
runs=${QUELFIN_COMPARE_RUNS:-5}
mib=${QUELFIN_COMPARE_MIB:-1024}
small=${QUELFIN_COMPARE_SMALL_MIB:-100}
read -r -a core_counts <<<"${QUELFIN_COMPARE_CORES:-1 2 all}"
for tool in "$conv" "$gen" "$opencopy"; do
    [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build $build first" >&2; exit 1; }
done
for tool in nkf expand tr cp taskset python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quelfin-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus.txt
empty=$work/empty-lines.txt
kana=$work/half-kana.txt
out=$work/out.txt
"$gen" --seed=1 "${mib}M" "$corpus"
# CR LF only: one piece a line, the most pieces a file can have.
head -c "$((small * 1024 * 1024))" < <(yes $'\r') >"$empty"
# Half-width katakana and voicing marks only, in lines of 40 to 120 bytes.
python3 - "$kana" "$((small * 1024 * 1024))" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
letters = bytes(range(0xA6, 0xE0))
with open(path, "wb") as f:
    left = size
    while left > 0:
        line = bytes(rng.choice(letters) for _ in range(rng.randint(40, 120))) + b"\r\n"
        line = line[:left]
        f.write(line)
        left -= len(line)
PY
# The corpora on the disk before the first timing, so that their write-back is not timed.
sync

cpus_of() {
    local n=$1 all
    all=$(nproc)
    [ "$n" = all ] && n=$all
    [ "$n" -gt "$all" ] && n=$all
    echo "0-$((n - 1))"
}

# Runs a shell command with IN and OUT set, pinned to CPUS, and prints its wall time in seconds.
timed() {
    local IN=$1 OUT=$2 cpus=$3 cmd=$4 t0 t1
    rm -f "$OUT"
    t0=$EPOCHREALTIME
    taskset -c "$cpus" sh -c "$cmd" _ "$IN" "$OUT" || { echo "compare.sh: failed: $cmd" >&2; exit 1; }
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Median seconds of ours and of cp, taken in turns: "OURS CP".
pair() {
    local in=$1 cpus=$2 cmd=$3 ours=() theirs=()
    timed "$in" "$out" "$cpus" "$cmd" >/dev/null
    for ((r = 0; r < runs; r++)); do
        ours+=("$(timed "$in" "$out" "$cpus" "$cmd")")
        theirs+=("$(timed "$in" "$out" "$cpus" 'cp "$1" "$2"')")
    done
    echo "$(median "${ours[@]}") $(median "${theirs[@]}")"
}

peak_kib() {
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
    cat "$work/rss"
}

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo); load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "Files in $(df --output=source,fstype "$work" | tail -1 | tr -s ' ' ' '); quelfin-convert -o syncs its output before the rename, cp does not"
echo "Corpus: ${mib} MiB from tools/gen-corpus (seed 1); empty lines and half-width katakana ${small} MiB each; median of $runs runs in turns with cp on the same processors"
echo

# name | file | our arguments ("-" for the desktop program's open copy)
rows=(
    "open copy + save|$corpus|"
    "--tabs-to-spaces --tab-width=4|$corpus|--tabs-to-spaces --tab-width=4"
    "--tabs-to-commas|$corpus|--tabs-to-commas"
    "--commas-to-tabs|$corpus|--commas-to-tabs"
    "--case=upper|$corpus|--case=upper"
    "--case=lower|$corpus|--case=lower"
    "--kana=to-hiragana|$corpus|--kana=to-hiragana"
    "--kana=to-katakana|$corpus|--kana=to-katakana"
    "--symbol=2,2,2,2,2,2,2|$corpus|--symbol=2,2,2,2,2,2,2"
    "--symbol=1,1,1,1,1,1,1|$corpus|--symbol=1,1,1,1,1,1,1"
    "--width=0,0,2,2,0|$corpus|--width=0,0,2,2,0"
    "--width=0,1,0,0,0|$corpus|--width=0,1,0,0,0"
    "--width=2,3,2,2,2|$corpus|--width=2,3,2,2,2"
    "--width=1,1,1,1,1|$corpus|--width=1,1,1,1,1"
    "empty lines: --case=upper|$empty|--case=upper"
    "empty lines: --width=1,1,1,1,1|$empty|--width=1,1,1,1,1"
    "half-width kana: --width=0,1,0,0,0|$kana|--width=0,1,0,0,0"
    "half-width kana: --width=1,1,1,1,1|$kana|--width=1,1,1,1,1"
    "desktop open copy (work file)|$corpus|-"
)

header=$(printf '%-38s' step)
for c in "${core_counts[@]}"; do header+=$(printf ' | %-6s %8s %6s' "${c} cpu" "ours s" "x cp"); done
header+=$(printf ' | %9s' "peak KiB")
echo "$header"
printf '%.0s-' $(seq 1 ${#header}); echo
for row in "${rows[@]}"; do
    IFS='|' read -r name in args <<<"$row"
    if [ "$args" = "-" ]; then
        cmd="\"$opencopy\" \"\$1\" \"\$2\" >/dev/null"
        peak_cmd=("$opencopy" "$in" "$out")
    else
        cmd="\"$conv\" $args \"\$1\" -o \"\$2\""
        read -r -a argv <<<"$args"
        peak_cmd=("$conv" "${argv[@]}" "$in" -o "$out")
    fi
    line=$(printf '%-38s' "$name")
    for c in "${core_counts[@]}"; do
        read -r o t <<<"$(pair "$in" "$(cpus_of "$c")" "$cmd")"
        line+=$(printf ' | %-6s %8s %6s' "" "$o" "$(ratio "$o" "$t")")
    done
    line+=$(printf ' | %9s' "$(peak_kib "${peak_cmd[@]}")")
    echo "$line"
done
# The floor: cp followed by a sync of its copy, as quelfin-convert -o syncs its output.
line=$(printf '%-38s' "cp, then sync of the copy")
for c in "${core_counts[@]}"; do
    read -r o t <<<"$(pair "$corpus" "$(cpus_of "$c")" 'cp "$1" "$2" && sync "$2"')"
    line+=$(printf ' | %-6s %8s %6s' "" "$o" "$(ratio "$o" "$t")")
done
echo "$line"
echo

echo "Nearest tools, all processors (ours / theirs, medians of $runs in turns):"
tools=(
    "--tabs-to-spaces --tab-width=4|expand -t 4 \"\$1\" > \"\$2\""
    "--tabs-to-commas|tr '\\t' ',' < \"\$1\" > \"\$2\""
    "--width=0,0,2,2,0|nkf -S -s -x -Z0 \"\$1\" > \"\$2\""
    "--kana=to-hiragana|nkf -S -s --hiragana \"\$1\" > \"\$2\""
    "--width=0,1,0,0,0|nkf -S -s \"\$1\" > \"\$2\""
)
for row in "${tools[@]}"; do
    IFS='|' read -r args theirs <<<"$row"
    cmd="\"$conv\" $args \"\$1\" -o \"\$2\""
    cpus=$(cpus_of all)
    ours=() them=()
    for ((r = 0; r < runs; r++)); do
        ours+=("$(timed "$corpus" "$out" "$cpus" "$cmd")")
        them+=("$(timed "$corpus" "$out" "$cpus" "$theirs")")
    done
    o=$(median "${ours[@]}")
    t=$(median "${them[@]}")
    printf '  %-32s %8s s  vs %-26s %8s s  %6s\n' "$args" "$o" "${theirs%% \"*}" "$t" "$(ratio "$o" "$t")"
done
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
