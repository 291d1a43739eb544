#!/usr/bin/env bash
# Formats the project's own C++ sources with clang-format and the style in .clang-format.
#
#   scripts/format.sh            rewrites every source that differs from the style
#   scripts/format.sh --check    changes nothing; names each file that differs and exits 1
#
# The sources are the tracked *.cpp, *.h and *.c files below engine/, editor/, formats/,
# tests/, tools/, bench/ and fuzz/ (build folders are never tracked). clang-format 14 is the
# version the style is written for (Debian 12's clang-format-14); CLANG_FORMAT names
# another binary. Needs no build. The files are formatted or checked in parallel, one
# clang-format per core (VANTRELLE_JOBS sets how many at once).
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
    "") ;;
    --check) check=1 ;;
    *)
        echo "usage: scripts/format.sh [--check]" >&2
        exit 2
        ;;
esac

clang_format=${CLANG_FORMAT:-}
if [ -z "$clang_format" ]; then
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" > /dev/null; then
            clang_format=$candidate
            break
        fi
    done
fi
if [ -z "$clang_format" ]; then
    echo "format: clang-format not found (Debian: apt-get install clang-format-14)" >&2
    exit 2
fi

mapfile -t sources < <(git ls-files -- 'engine/*' 'editor/*' 'formats/*' 'tests/*' 'tools/*' 'bench/*' 'fuzz/*' \
                       | grep -E '\.(cpp|h|c)$')

jobs=${VANTRELLE_JOBS:-$(nproc)}
batch=$(((${#sources[@]} + jobs - 1) / jobs))
if [ "$batch" -gt 8 ]; then
    batch=8
fi

if [ "$check" -eq 0 ]; then
    printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -n "$batch" "$clang_format" -i --style=file
    echo "format: ${#sources[@]} files formatted"
    exit 0
fi

# Each file is formatted to a pipe and compared with itself; the files that differ are
# named (a clang-format that fails gives no output, so its file counts as differing too).
export CLANG_FORMAT_BINARY=$clang_format
mapfile -t differ < <(printf '%s\0' "${sources[@]}" \
    | xargs -0 -P "$jobs" -n 1 sh -c '"$CLANG_FORMAT_BINARY" --style=file "$1" | cmp -s - "$1" || echo "$1"' sh \
    | sort)
for file in "${differ[@]}"; do
    echo "format: $file differs from the style (scripts/format.sh fixes it)"
done
differing=${#differ[@]}

if [ "$differing" -ne 0 ]; then
    echo "format: $differing of ${#sources[@]} files differ" >&2
    exit 1
fi
echo "format: all ${#sources[@]} files follow the style"
