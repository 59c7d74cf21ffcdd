#!/bin/sh
# Every C++ source is laid out by the project's .clang-format; fails naming the files that are not.
# Usage: format_check.sh <clang-format> <source root>
cf="$1"
root="$2"
cd "$root" || exit 2
bad=$(find engine platform shell tests bench tools \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -n 16 -P 8 "$cf" --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning.*/\1/p' |
    sort -u)
if [ -n "$bad" ]; then
    echo "Not formatted by .clang-format (run clang-format -i on them):"
    echo "$bad"
    exit 1
fi
exit 0
