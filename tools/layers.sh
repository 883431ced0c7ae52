#!/usr/bin/env bash
# The layers of the programs as their includes make them: every folder of core/ and gui/, and
# cli/, on the floor above the highest one it includes; a picture of the floors, then for each
# folder the folders it includes with the number of includes. Read from the sources as they
# stand; run from anywhere. A circle of includes is an error.
#
#   tools/layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import collections, os, re, signal

signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet when the reader stops early

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
roots = ("core", "gui", "cli")
folders = {}  # folder -> lines
edges = collections.defaultdict(collections.Counter)

def folder_of(path):
    parts = path.split("/")
    return parts[0] if parts[0] == "cli" else "/".join(parts[:2])

def resolve(layer, target):
    # An include names a file under the core's root or under its own layer's root.
    for root in ("core", layer):
        if os.path.isfile(os.path.join(root, target)):
            return "cli" if root == "cli" else folder_of(os.path.join(root, target))
    return None

for layer in roots:
    for dirpath, _, names in os.walk(layer):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            here = folder_of(path)
            text = open(path, encoding="utf-8", errors="replace").read()
            folders[here] = folders.get(here, 0) + text.count("\n")
            for target in include.findall(text):
                there = resolve(layer, target)
                if there is not None and there != here:
                    edges[here][there] += 1

floor = {}
def floor_of(f, seen=()):
    if f in seen:
        raise SystemExit(f"layers.sh: a circle of includes through {f}")
    if f not in floor:
        floor[f] = 1 + max((floor_of(t, seen + (f,)) for t in edges[f]), default=0)
    return floor[f]

for f in folders:
    floor_of(f)
levels = range(max(floor.values()), 0, -1)
# The picture: each floor a row, the core's folders left, the desktop's and the command line's
# right.
for level in levels:
    row = sorted(f for f in folders if floor[f] == level)
    core = "  ".join(f + "/" for f in row if f.startswith("core/"))
    rest = "  ".join(f + "/" for f in row if not f.startswith("core/"))
    print(f"{level:>2}  {core:<42} {rest}".rstrip())
print()
width = max(len(f) for f in folders) + 2
for level in levels:
    for f in sorted(f for f in folders if floor[f] == level):
        below = ", ".join(f"{t} {n}" for t, n in sorted(edges[f].items(),
                                                       key=lambda e: (-floor[e[0]], e[0])))
        print(f"{level:>2}  {f + '/':<{width}} {folders[f]:>5} lines   includes {below or 'nothing of ours'}")
PY
