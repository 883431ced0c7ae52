#!/usr/bin/env bash
# make fuzz: runs every libFuzzer target for SECONDS, all at once (one process each), each on its
# own corpus under BUILD_DIR/fuzz/corpus/NAME, seeded with generated Shift_JIS text on the first
# run and kept between runs. A failing input lands in BUILD_DIR/fuzz/artifacts/.
#
#   tools/fuzz/run-fuzz.sh BUILD_DIR SECONDS
set -euo pipefail

build=${1:?usage: run-fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run-fuzz.sh BUILD_DIR SECONDS}
fuzz=$build/fuzz
targets=(line_stage line_pass kana case exchange tabs scramble width symbol)

mkdir -p "$fuzz/artifacts" "$fuzz/logs" "$fuzz/tmp"
for name in "${targets[@]}"; do
    [ -x "$fuzz/fuzz_$name" ] || { echo "run-fuzz.sh: $fuzz/fuzz_$name is missing; build with -DQUELFIN_FUZZ=ON" >&2; exit 1; }
    corpus=$fuzz/corpus/$name
    if [ ! -d "$corpus" ]; then
        mkdir -p "$corpus"
        # Generated text of a few sizes; its first bytes serve as the options.
        for seed in 1 2 3 4 5 6 7 8; do
            "$build/gen-corpus" --seed=$seed $((seed * 300)) "$corpus/seed-$seed"
        done
        printf 'aa\r\n\r\r\n\t,\x95\x5c\xb6\xde' >"$corpus/seed-edges"
    fi
done

echo "Fuzzing ${#targets[@]} targets for $seconds s each, in parallel ($(nproc) cores)"
pids=()
for name in "${targets[@]}"; do
    QUELFIN_TEST_TMP="$fuzz/tmp" "$fuzz/fuzz_$name" "$fuzz/corpus/$name" \
        -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/$name-" \
        >"$fuzz/logs/$name.log" 2>&1 &
    pids+=($!)
done

failed=0
printf '%-12s %-6s %12s %10s %8s\n' target result runs "runs/s" corpus
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    if wait "${pids[$i]}"; then result=ok; else result=FAIL; failed=$((failed + 1)); fi
    log=$fuzz/logs/$name.log
    runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
    rate=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$log")
    size=$(find "$fuzz/corpus/$name" -type f | wc -l)
    printf '%-12s %-6s %12s %10s %8s\n' "$name" "$result" "${runs:-?}" "${rate:-?}" "$size"
    if [ "$result" = FAIL ]; then
        grep -E 'fuzz property failed|ERROR: AddressSanitizer|runtime error|Test unit written' -A3 "$log" | head -20 | sed 's/^/    /'
    fi
done
if [ "$failed" -gt 0 ]; then
    echo "$failed target(s) failed; logs in $fuzz/logs, inputs in $fuzz/artifacts"
    exit 1
fi
echo "All targets held."
