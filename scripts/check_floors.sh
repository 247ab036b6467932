#!/usr/bin/env bash
# The floors of src/, bottom up, and the check that their arrows point down only: a file of a
# floor (header or source) may include headers of its own floor and of the floors below it,
# never of one above. The order is written here once; CMakeLists.txt reads it (`--list`) to
# build one static library per floor that links only the floors below it. That link order
# also refuses a call upward (an undefined symbol) wherever nothing above has already pulled the
# callee in, as in a benchmark or fuzz target that links fewer floors; it cannot see a type,
# a constant or an inline function taken from above. This check sees every include.
#
# Usage: scripts/check_floors.sh [SOURCE_DIR]   exit status 1 on an upward include
#        scripts/check_floors.sh --list         the floors, bottom up, one a line
set -euo pipefail

floors=(platform runtime ui scope files meter recorder app)

if [[ ${1:-} == --list ]]; then
    printf '%s\n' "${floors[@]}"
    exit 0
fi

source_dir=${1:-"$(dirname "$0")/.."}
cd "$source_dir"

declare -A height
for i in "${!floors[@]}"; do
    height[${floors[$i]}]=$i
done

status=0
for dir in src/*/; do
    floor=$(basename "$dir")
    if [[ -z ${height[$floor]+set} ]]; then
        echo "src/$floor: a folder that is no floor; name it in scripts/check_floors.sh"
        status=1
        continue
    fi
    # Every quoted include with a folder: #include "FLOOR/NAME".
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
        if [[ -z ${height[$target]+set} ]]; then
            echo "$file:$line: includes \"$target/...\", which is no floor"
            status=1
        elif ((height[$target] > height[$floor])); then
            echo "$file:$line: $floor includes $target, a floor above it: ${text#"${text%%[![:space:]]*}"}"
            status=1
        fi
    done < <(grep -rnE --include='*.h' --include='*.cpp' \
                 '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$dir" || true)
done

if ((status != 0)); then
    echo "Floors, bottom up: ${floors[*]}. Arrows point down only."
else
    echo "Floors include downward only: ${floors[*]}"
fi
exit $status
