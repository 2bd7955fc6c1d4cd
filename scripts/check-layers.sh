#!/usr/bin/env bash
# Fails when a file of one layer includes a header of a layer listed after it in
# src/CMakeLists.txt (KELVARO_LAYERS): the layers depend on each other one way only. Headers are
# included by their path under src/ ("platform/foundation/Log.h"), so the path names the layer; an
# include that is not such a path fails too.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src="$root/src"

mapfile -t layers < <(sed -n '/^set(KELVARO_LAYERS/,/^)/{/^set(/d;/^)/d;s/^[[:space:]]*//;s/[[:space:]]*$//;/^$/d;p}' \
    "$src/CMakeLists.txt")
if ((${#layers[@]} == 0)); then
    echo "check-layers: no layers found in $src/CMakeLists.txt" >&2
    exit 2
fi

# The layer of each file under src/, by its path: the longest layer folder it lies in
# (platform/foundation, not platform).
declare -A rank_of
for ((i = 0; i < ${#layers[@]}; i++)); do
    while IFS= read -r -d '' file; do
        relative=${file#"$src"/}
        current=${rank_of[$relative]:-}
        if [[ -z $current ]] || ((${#layers[$i]} > ${#layers[$current]})); then
            rank_of[$relative]=$i
        fi
    done < <(find "$src/${layers[$i]}" \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0)
done

status=0
for relative in "${!rank_of[@]}"; do
    i=${rank_of[$relative]}
    while IFS= read -r included; do
        rank=${rank_of[$included]:-}
        if [[ -z $rank ]]; then
            echo "src/$relative includes \"$included\", which is not a path under src/ in a layer"
            status=1
        elif ((rank > i)); then
            echo "src/$relative (${layers[$i]}) includes $included (${layers[$rank]})"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$relative")
done
exit $status
