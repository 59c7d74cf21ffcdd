#!/bin/sh
# The engine's layer libraries link one way: no symbol that a layer's library leaves undefined
# is defined by the library of a higher layer. Static libraries do not fail on such a symbol by
# themselves (the program links them all), so this check does.
# Usage: layer_symbols.sh NM ALLOWED core.a mfs.a objects.a interaction.a
# ALLOWED lists known exceptions, one "layer>higher: symbol" a line (# starts a comment); a listed
# exception that no longer occurs fails too, so the list only shrinks.
set -eu
nm=$1
allowed=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
set -- core "$1" mfs "$2" objects "$3" interaction "$4"
i=0
while [ $# -gt 0 ]; do
    echo "$1" >> "$tmp/layers"
    "$nm" -C -u "$2" | sed 's/^ *U //' | sort -u > "$tmp/undefined.$1"
    "$nm" -C --defined-only "$2" | sed -n 's/^[0-9a-fA-F]* [TDBRVWu] //p' | sort -u > "$tmp/defined.$1"
    shift 2
done
: > "$tmp/found"
for lower in $(cat "$tmp/layers"); do
    higher_ones=$(awk -v l="$lower" 'f { print } $0 == l { f = 1 }' "$tmp/layers")
    comm -23 "$tmp/undefined.$lower" "$tmp/defined.$lower" > "$tmp/external"
    for higher in $higher_ones; do
        comm -12 "$tmp/external" "$tmp/defined.$higher" | sed "s/^/$lower>$higher: /" >> "$tmp/found"
    done
done
sort -u "$tmp/found" -o "$tmp/found"
grep -v '^[[:space:]]*\(#\|$\)' "$allowed" | sort -u > "$tmp/allowed" || true
status=0
new=$(comm -23 "$tmp/found" "$tmp/allowed")
if [ -n "$new" ]; then
    echo "An engine layer's library uses a higher layer:"
    echo "$new"
    status=1
fi
gone=$(comm -13 "$tmp/found" "$tmp/allowed")
if [ -n "$gone" ]; then
    echo "Listed as exceptions but no longer used (drop them from $allowed):"
    echo "$gone"
    status=1
fi
[ $status -eq 0 ] && echo "layers link one way ($(wc -l < "$tmp/allowed") listed exceptions)"
exit $status
