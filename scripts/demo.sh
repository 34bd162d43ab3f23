#!/usr/bin/env bash
# The library's main job on the shipped example designs: each run's design is read and
# evaluated, its result family's index is written for an output prefix, and the data
# browser's descriptors of every entry are printed. The one-dimensional crystal's run, the
# emission run and the Q-factor scan then get their result files from closed-form models
# (the example program built beside the host), and the results browser page shows them.
#
#   demo.sh CLI OUT [EXAMPLE_RESULTS]
set -euo pipefail
cli=$1
out=$2
examples=${3:-$(dirname "$1")/dibx_example_results}
mkdir -p "$out"
run() {
  local design=$1
  shift
  local prefix
  prefix="$out/$(basename "$design" .ind)"
  echo "\$ dataindexbx index $design --prefix $prefix $*"
  "$cli" index "$design" --prefix "$prefix" "$@"
  echo "\$ dataindexbx describe $prefix"
  "$cli" describe "$prefix"
  echo
}
echo "The indexes list the result files the suite's solvers would write for these designs." \
  "No solver results are shipped: the example program at the end writes those of the" \
  "crystal, emission and Q-factor runs from closed-form models; the others stay absent."
echo
run examples/band.ind
run examples/serate.ind
run examples/qscout.ind --family qscout
run examples/green.ind --family green
run examples/crystal1d.ind

# The electrode utility on a phase shifter: the field program built beside the host solves
# the potential (work files in the output directory) and the index change around the
# waveguide is printed at mid-length.
cli_path=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
design=$(pwd)/examples/electrodes.ind
echo "\$ dataindexbx electrodes examples/electrodes.ind --index -6 6 5 -2 0 3 --z 1000 --base 2.14"
(cd "$out" && "$cli_path" electrodes "$design" --index -6 6 5 -2 0 3 --z 1000 --base 2.14)
echo

# Result files for the crystal's bands and for its planar cavity (a spacer between two of its
# mirrors): the emission spectra of the serate run and the Q-factor scan.
echo "\$ dibx_example_results --design examples/crystal1d.ind $out/crystal1d $out/serate $out/qscout"
"$examples" --design examples/crystal1d.ind "$out/crystal1d" "$out/serate" "$out/qscout"

# The air-hole lattice's bands computed by the plane-wave solver (when Python has meep): every
# file its index records is written, and the results page draws its band diagram with the
# gaps shaded.
computed=()
echo "\$ dataindexbx bands examples/band.ind --prefix $out/band"
if "$cli" bands examples/band.ind --prefix "$out/band"; then
  computed=("$out/band")
else
  echo "(no computed bands: the band solvers need python3-meep and python3-h5py)"
fi
# The dipole beside a guide simulated by FDTD (Meep): its current-based spectrum and the
# spectra of its three power sets, drawn on the results page.
echo "\$ dataindexbx fdtd examples/serate.ind --prefix $out/serate_fdtd"
if "$cli" fdtd examples/serate.ind --prefix "$out/serate_fdtd"; then
  computed+=("$out/serate_fdtd")
else
  echo "(no computed spectra: the FDTD solver needs python3-meep and python3-h5py)"
fi
echo
if "$cli" browse --help >/dev/null 2>&1; then
  echo "\$ dataindexbx browse ${computed[*]} $out/crystal1d $out/serate $out/qscout --design examples/crystal1d.ind -o $out/browse"
  "$cli" browse "${computed[@]}" "$out/crystal1d" "$out/serate" "$out/qscout" \
    --design examples/crystal1d.ind -o "$out/browse"
  echo "open file://$(cd "$out/browse" && pwd)/index.html in a browser"
fi
