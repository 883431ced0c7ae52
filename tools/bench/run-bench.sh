#!/usr/bin/env bash
# make bench: the Google Benchmark program, then the whole-process comparisons.
#
#   tools/bench/run-bench.sh BUILD_DIR [benchmark options...]
set -euo pipefail

build=${1:?usage: run-bench.sh BUILD_DIR [benchmark options...]}
shift
here=$(cd "$(dirname "$0")" && pwd)

echo "== Google Benchmark (MB/s is 10^6 bytes of input per second)"
json=$(mktemp "${TMPDIR:-/tmp}/quelfin-bench.XXXXXX.json")
trap 'rm -f "$json"' EXIT
"$build/quelfin-bench" --benchmark_out="$json" --benchmark_out_format=json "$@"
echo
python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
print(f"{'benchmark':<40} {'MB/s':>9}")
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    rate = b.get("bytes_per_second")
    if rate:
        print(f"{b['name']:<40} {rate / 1e6:>9.0f}")
PY
echo
echo "== Whole-process comparisons"
"$here/compare.sh" "$build"

if [ -x "$build/quelfin-view-bench" ]; then
    echo
    echo "== The desktop program on large files against quelfin-convert (QUELFIN_VIEW_MB)"
    read -r -a view_sizes <<<"${QUELFIN_VIEW_MB:-100 1000}"
    QT_QPA_PLATFORM=offscreen "$build/quelfin-view-bench" "$build/quelfin-convert" "${view_sizes[@]}"
fi
