#!/usr/bin/env bash
# make arm-check: every source with vector code compiled for 64-bit ARM with the cross compiler,
# warnings as errors, and the instruction sets Highway compiled it for (NEON, SVE, SVE2). It
# only compiles; nothing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${ARM_CXX:-aarch64-linux-gnu-g++}
nm=${ARM_NM:-aarch64-linux-gnu-nm}
command -v "$cxx" >/dev/null || { echo "arm-check: $cxx is missing (scripts/install-deps arm)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quelfin-arm.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Highway's headers alone, not the rest of this machine's /usr/include.
mkdir "$work/include"
ln -s /usr/include/hwy "$work/include/hwy"
mapfile -t sources < <(git ls-files 'core/*.cpp' | xargs grep -l 'hwy/foreach_target.h')
for src in "${sources[@]}"; do
    obj=$work/$(basename "$src" .cpp).o
    "$cxx" -std=c++20 -O2 -Wall -Wextra -Wconversion -Wsign-conversion -Werror \
        -Icore -isystem "$work/include" -c "$src" -o "$obj"
    targets=$("$nm" -C "$obj" | grep -o 'N_[A-Z0-9_]*::' | sort -u | tr -d ':' |
        sed 's/^N_//' | tr '\n' ' ')
    printf '%-36s %s\n' "$src" "$targets"
done
echo "arm-check: ${#sources[@]} sources compiled for aarch64"
