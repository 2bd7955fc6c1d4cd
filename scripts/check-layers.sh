#!/usr/bin/env bash
# Fails when a file of one layer includes a header of a layer listed after it in
# src/CMakeLists.txt (KELVARO_LAYERS): the layers depend on each other one way only.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src="$root/src"

mapfile -t layers < <(sed -n '/^set(KELVARO_LAYERS/,/^)/{/^set(/d;/^)/d;s/^[[:space:]]*//;s/[[:space:]]*$//;/^$/d;p}' \
    "$src/CMakeLists.txt")
if ((${#layers[@]} == 0)); then
    echo "check-layers: no layers found in $src/CMakeLists.txt" >&2
    exit 2
fi

# Which layer owns each header, by file name (headers are included by their bare name).
declare -A rank_of_header layer_of_header
for ((i = 0; i < ${#layers[@]}; i++)); do
    while IFS= read -r -d '' header; do
        name=$(basename "$header")
        rank_of_header[$name]=$i
        layer_of_header[$name]=${layers[$i]}
    done < <(find "$src/${layers[$i]}" \( -name '*.h' -o -name '*.hpp' \) -print0)
done

status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
    while IFS= read -r -d '' file; do
        while IFS= read -r included; do
            name=$(basename "$included")
            rank=${rank_of_header[$name]:-}
            if [[ -n $rank ]] && ((rank > i)); then
                echo "${file#"$root"/} (${layers[$i]}) includes $included (${layer_of_header[$name]})"
                status=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$src/${layers[$i]}" \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0)
done
exit $status
