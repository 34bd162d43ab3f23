#!/usr/bin/env bash
# Regenerates what the documentation shows: the format reference's generated part (from the
# key tables) and the pictures of the README and the tutorial, drawn by the program itself.
set -euo pipefail
build=$1
"$build/dibx_format_reference" --write docs/design-format.md
"$build/dataindexbx" render examples/band.ind -o docs/band.svg
for design in docs/tutorial/*.ind; do
  "$build/dataindexbx" render "$design" -o "${design%.ind}.svg"
done
"$build/dataindexbx" render docs/tutorial/04-splitter.ind gap=4 -o docs/tutorial/04-splitter-gap4.svg

# The results page of the demo's crystal: its band diagram, for the README.
demo=$build/docs-demo
./scripts/demo.sh "$build/dataindexbx" "$demo" "$build/dibx_example_results" >/dev/null
python3 scripts/page_screenshot.py "$demo/browse/index.html" docs/results-page.png _eigs_TE.dat ||
  echo "docs/results-page.png kept as it was"
