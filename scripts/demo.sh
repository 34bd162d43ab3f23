#!/usr/bin/env bash
# Indexes a band-structure run and describes it, as the suite and its data browser would.
set -euo pipefail
cli=$1
out=$2
mkdir -p "$out"
prefix="$out/bandrun"
args=()
while read -r line; do
  case "$line" in ''|'#'*) ;; *) args+=("$line") ;; esac
done < examples/band_run.symbols
echo "\$ dataindexbx index --family band --prefix $prefix ${args[*]}"
"$cli" index --family band --prefix "$prefix" "${args[@]}"
echo
echo "\$ cat $prefix.dataindex"
cat "$prefix.dataindex"
echo
echo "\$ dataindexbx describe $prefix"
"$cli" describe "$prefix"
