#!/bin/sh
# The engine's layer libraries link one way: no symbol that a layer's library leaves undefined
# is defined by the library of a higher layer. Static libraries do not fail on such a symbol by
# themselves (the program links them all together), so this check does.
# Usage: layer_symbols.sh NM core.a mfs.a objects.a interaction.a
set -eu
nm=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
set -- core "$1" mfs "$2" objects "$3" interaction "$4"
: > "$tmp/layers"
while [ $# -gt 0 ]; do
    echo "$1" >> "$tmp/layers"
    "$nm" -C -u "$2" | sed 's/^ *U //' | sort -u > "$tmp/undefined.$1"
    "$nm" -C --defined-only "$2" | sed -n 's/^[0-9a-fA-F]* [TDBRVWu] //p' | sort -u \
        > "$tmp/defined.$1"
    shift 2
done
: > "$tmp/found"
for lower in $(cat "$tmp/layers"); do
    comm -23 "$tmp/undefined.$lower" "$tmp/defined.$lower" > "$tmp/external"
    for higher in $(awk -v l="$lower" 'f { print } $0 == l { f = 1 }' "$tmp/layers"); do
        comm -12 "$tmp/external" "$tmp/defined.$higher" | sed "s/^/$lower uses $higher: /" \
            >> "$tmp/found"
    done
done
if [ -s "$tmp/found" ]; then
    echo "An engine layer's library uses a higher layer:"
    cat "$tmp/found"
    exit 1
fi
echo "the layers' libraries link one way"
