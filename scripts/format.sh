#!/usr/bin/env bash
# Formats the project's own C++ sources with clang-format and the style in .clang-format.
#
#   scripts/format.sh            rewrites every source that differs from the style
#   scripts/format.sh --check    changes nothing; names each file that differs and exits 1
#
# The sources are the tracked *.cpp, *.h and *.c files below engine/, editor/, formats/,
# tests/, tools/, bench/ and fuzz/ (build folders are never tracked). clang-format 14 is the
# version the style is written for (Debian 12's clang-format-14); CLANG_FORMAT names
# another binary. Needs no build.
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

if [ "$check" -eq 0 ]; then
    "$clang_format" -i --style=file "${sources[@]}"
    echo "format: ${#sources[@]} files formatted"
    exit 0
fi

differing=0
for file in "${sources[@]}"; do
    if ! "$clang_format" --style=file "$file" | cmp -s - "$file"; then
        echo "format: $file differs from the style (scripts/format.sh fixes it)"
        differing=$((differing + 1))
    fi
done

if [ "$differing" -ne 0 ]; then
    echo "format: $differing of ${#sources[@]} files differ" >&2
    exit 1
fi
echo "format: all ${#sources[@]} files follow the style"
