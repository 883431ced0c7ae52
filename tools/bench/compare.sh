#!/usr/bin/env bash
# Whole-process comparisons: quelfin-convert beside cp and the nearest existing tools on generated
# Shift_JIS corpora, in one run. Wall times are the median of 5 runs, taken in turns (ours, theirs,
# cp); peak memory (maximum resident set) comes from /usr/bin/time.
#
#   tools/bench/compare.sh BUILD_DIR
#
# Environment: TMPDIR (where the corpora and outputs go), QUELFIN_COMPARE_RUNS (default 5),
# QUELFIN_COMPARE_SIZES (corpus sizes in MiB, default "10 100"; the times are taken on the last).
set -euo pipefail

build=${1:?usage: compare.sh BUILD_DIR}
conv=$build/quelfin-convert
gen=$build/gen-corpus
runs=${QUELFIN_COMPARE_RUNS:-5}
read -r -a sizes <<<"${QUELFIN_COMPARE_SIZES:-10 100}"
opencopy=$build/opencopy-file
for tool in "$conv" "$gen" "$opencopy"; do
    [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build $build first" >&2; exit 1; }
done
for tool in nkf expand tr cp /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quelfin-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
for mib in "${sizes[@]}"; do
    "$gen" --seed=1 "${mib}M" "$work/in$mib.txt"
done
big=${sizes[-1]}
in="$work/in$big.txt"
out="$work/out.txt"
bytes=$(stat -c %s "$in")

# Runs a shell command with IN and OUT set, and prints its wall time in seconds.
timed() {
    local IN=$1 OUT=$2 cmd=$3 t0 t1
    rm -f "$OUT"
    t0=$EPOCHREALTIME
    eval "$cmd" || { echo "compare.sh: failed: $cmd" >&2; exit 1; }
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Peak resident set of quelfin-convert in KiB.
peak_kib() {
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
    cat "$work/rss"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mbs() { awk -v t="$1" -v n="$bytes" 'BEGIN { printf "%.0f", n / t / 1e6 }'; }
verdict() { awk -v r="$1" -v lim="$2" 'BEGIN { print (r <= lim) ? "ok" : "MISS" }'; }

tools_line=$(printf '%s; ' "$(nkf --version 2>&1 | head -1)" "$(expand --version | head -1)" "$(tr --version | head -1)" "$(cp --version | head -1)")
echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo); load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "Files in $(df --output=source,fstype "$work" | tail -1 | tr -s ' ' ' '); quelfin-convert -o syncs its output before the rename, cp does not"
echo "Tools: ${tools_line%; }"
echo "Corpus: ${sizes[*]} MiB from tools/gen-corpus (seed 1); times on $big MiB ($bytes bytes), median of $runs"
echo

# name | our arguments | their command ("" for cp only) | their name | limit against cp | limit against them
rows=(
    "open copy||||2.0|"
    "--tabs-to-spaces --tab-width=4|--tabs-to-spaces --tab-width=4|expand -t 4 \"\$IN\" > \"\$OUT\"|expand -t 4|3.0|1.0"
    "--tabs-to-commas|--tabs-to-commas|tr '\\t' ',' < \"\$IN\" > \"\$OUT\"|tr '\\t' ','|3.0|1.0"
    "--commas-to-tabs|--commas-to-tabs|tr ',' '\\t' < \"\$IN\" > \"\$OUT\"|tr ',' '\\t'|3.0|1.0"
    "--width=0,0,2,2,0|--width=0,0,2,2,0|nkf -S -s -x -Z0 \"\$IN\" > \"\$OUT\"|nkf -S -s -x -Z0|3.0|0.2"
    "--kana=to-hiragana|--kana=to-hiragana|nkf -S -s --hiragana \"\$IN\" > \"\$OUT\"|nkf -S -s --hiragana|3.0|0.2"
    "--width=0,1,0,0,0|--width=0,1,0,0,0|nkf -S -s \"\$IN\" > \"\$OUT\"|nkf -S -s|3.0|0.2"
    "--kana=to-katakana|--kana=to-katakana|||3.0|"
    "--width=1,1,1,1,1|--width=1,1,1,1,1|||3.0|"
    "--width=2,3,2,2,2|--width=2,3,2,2,2|||3.0|"
    "--symbol=1,1,1,1,1,1,1|--symbol=1,1,1,1,1,1,1|||3.0|"
    "--symbol=2,2,2,2,2,2,2|--symbol=2,2,2,2,2,2,2|||3.0|"
    "--case=upper|--case=upper|||3.0|"
    "--case=lower|--case=lower|||3.0|"
)

peak_cols=""
for mib in "${sizes[@]}"; do peak_cols+=$(printf ' %9s' "KiB@${mib}M"); done
printf '%-32s %8s %6s %8s %7s %-4s | %-22s %8s %7s %-4s |%s\n' \
    step "ours s" "MB/s" "cp s" "/cp" "" "nearest tool" "tool s" "ours/it" "" "$peak_cols"
printf '%.0s-' {1..150}; echo

misses=0
for row in "${rows[@]}"; do
    IFS='|' read -r name args theirs theirname cplimit toollimit <<<"$row"
    read -r -a argv <<<"$args"
    ours_cmd="\"\$conv\" ${args} \"\$IN\" -o \"\$OUT\""
    ours_t=() cp_t=() their_t=()
    # One warm-up run of each, then the timed runs in turns.
    timed "$in" "$out" "$ours_cmd" >/dev/null
    [ -n "$theirs" ] && timed "$in" "$out" "$theirs" >/dev/null
    for ((r = 0; r < runs; r++)); do
        ours_t+=("$(timed "$in" "$out" "$ours_cmd")")
        [ -n "$theirs" ] && their_t+=("$(timed "$in" "$out" "$theirs")")
        cp_t+=("$(timed "$in" "$out" 'cp "$IN" "$OUT"')")
    done
    o=$(median "${ours_t[@]}")
    c=$(median "${cp_t[@]}")
    rc=$(ratio "$o" "$c")
    vc=$(verdict "$rc" "$cplimit")
    [ "$vc" = ok ] || misses=$((misses + 1))
    tool_cols=$(printf '%-22s %8s %7s %-4s' "" "" "" "")
    if [ -n "$theirs" ]; then
        t=$(median "${their_t[@]}")
        rt=$(ratio "$o" "$t")
        vt=$(verdict "$rt" "$toollimit")
        [ "$vt" = ok ] || misses=$((misses + 1))
        tool_cols=$(printf '%-22s %8s %7s %-4s' "$theirname" "$t" "$rt" "$vt")
    fi
    peaks=""
    for mib in "${sizes[@]}"; do
        k=$(peak_kib "$conv" "${argv[@]}" "$work/in$mib.txt" -o "$out")
        [ "$k" -lt 16384 ] || misses=$((misses + 1))
        peaks+=$(printf ' %9s' "$k")
    done
    printf '%-32s %8s %6s %8s %7s %-4s | %s |%s\n' "$name" "$o" "$(mbs "$o")" "$c" "$rc" "$vc" "$tool_cols" "$peaks"
done

# The scrambler rewrites its file in place: timed on a copy of the corpus, scrambled again and
# again (each run is a whole read, transform and atomic rewrite).
cp "$in" "$work/scramble.txt"
scr_t=()
for ((r = 0; r < runs; r++)); do
    scr_t+=("$(timed "$work/scramble.txt" "$out" '"$conv" --scramble=1234 "$IN"')")
done
peaks=""
for mib in "${sizes[@]}"; do
    cp "$work/in$mib.txt" "$work/scramble.txt"
    k=$(peak_kib "$conv" --scramble=1234 "$work/scramble.txt")
    [ "$k" -lt 16384 ] || misses=$((misses + 1))
    peaks+=$(printf ' %9s' "$k")
done
s=$(median "${scr_t[@]}")
printf '%-32s %8s %6s %8s %7s %-4s | %-22s %8s %7s %-4s |%s\n' "--scramble=1234" "$s" "$(mbs "$s")" "" "" "" "" "" "" "" "$peaks"

# The desktop program's open copy (openCopy into a new work file, no sync), beside cp.
oc_t=() occp_t=()
for ((r = 0; r < runs; r++)); do
    oc_t+=("$(timed "$in" "$out" '"$opencopy" "$IN" "$OUT" >/dev/null')")
    occp_t+=("$(timed "$in" "$out" 'cp "$IN" "$OUT"')")
done
o=$(median "${oc_t[@]}")
c=$(median "${occp_t[@]}")
rc=$(ratio "$o" "$c")
vc=$(verdict "$rc" 2.0)
[ "$vc" = ok ] || misses=$((misses + 1))
peaks=""
for mib in "${sizes[@]}"; do
    k=$(peak_kib "$opencopy" "$work/in$mib.txt" "$out")
    [ "$k" -lt 16384 ] || misses=$((misses + 1))
    peaks+=$(printf ' %9s' "$k")
done
printf '%-32s %8s %6s %8s %7s %-4s | %-22s %8s %7s %-4s |%s\n' "open copy (desktop, work file)" "$o" "$(mbs "$o")" "$c" "$rc" "$vc" "" "" "" "" "$peaks"

# For the record: quelfin-convert's open copy to standard output (no temporary file, no sync).
std_t=()
for ((r = 0; r < runs; r++)); do
    std_t+=("$(timed "$in" "$out" '"$conv" "$IN" > "$OUT"')")
done
s=$(median "${std_t[@]}")
printf '%-32s %8s %6s\n' "open copy to standard output" "$s" "$(mbs "$s")"
# And cp with the same sync to disk that quelfin-convert -o makes before its rename.
sync_t=()
for ((r = 0; r < runs; r++)); do
    sync_t+=("$(timed "$in" "$out" 'cp "$IN" "$OUT" && sync "$OUT"')")
done
s=$(median "${sync_t[@]}")
printf '%-32s %8s %6s\n' "cp, then sync of the copy" "$s" "$(mbs "$s")"
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo
echo "Limits: open copy <= 2.0 x cp, every step <= 3.0 x cp, <= 0.2 x nkf, <= 1.0 x tr and expand, peak < 16384 KiB."
if [ "$misses" -eq 0 ]; then
    echo "All within the limits."
else
    echo "$misses figure(s) outside the limits (MISS)."
fi
