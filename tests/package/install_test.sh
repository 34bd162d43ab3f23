#!/usr/bin/env bash
# Installs the build tree BUILD into a temporary prefix and builds and runs the host program in
# HOST_DIR against it twice: with find_package and with pkg-config.
# Usage: install_test.sh BUILD HOST_DIR
set -euo pipefail
build=$1
host=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
libdir=$(dirname "$(find "$prefix" -name 'libdataindexbx.so' | head -n 1)")
for lib in dataindexbx dataindexbx_api dataindexhost; do
  soname=$(objdump -p "$libdir/lib$lib.so" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "lib$lib.so.1" ] || { echo "lib$lib.so has soname '$soname'" >&2; exit 1; }
done
# The installed headers are exactly the public API, the exports with the design record, and
# the host index.
headers=$(cd "$prefix/include/dataindexbx" && find . -type f | sort | tr '\n' ' ')
expected="./api/dataindexbx_api.h ./api/design.h ./api/errors.h ./api/results.h \
./circuit/design_record.h ./dataindex/dataindexbx.h ./host/data_index.h ./host/index_file.h \
./symbols/code_values.h ./symbols/symbol_record.h "
[ "$headers" = "$expected" ] || { echo "installed headers: $headers" >&2; exit 1; }
# The API library exports its namespace only.
others=$(nm -DC --defined-only "$libdir/libdataindexbx_api.so" |
  grep -v -E ' (dataindexbx::|typeinfo for dataindexbx::|typeinfo name for dataindexbx::|vtable for dataindexbx::)' || true)
[ -z "$others" ] || { echo "libdataindexbx_api.so exports more: $others" >&2; exit 1; }
[ -x "$prefix/bin/dataindexbx" ] || { echo "the program is not installed" >&2; exit 1; }
"$prefix/bin/dataindexbx" --help >/dev/null

check_run() {  # BINARY: runs it and checks what it wrote
  local out
  out=$("$1" "$work/run")
  echo "$out"
  grep -q '^descriptor .' <<<"$out"
  [ -s "$work/run.dataindex" ] && [ -s "$work/run-own.dataindex" ]
  rm -f "$work/run.dataindex" "$work/run-own.dataindex"
}

# find_package
cmake -S "$host" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check_run "$work/cmake-build/host"

# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
# The rpath flag the README gives: the host runs without LD_LIBRARY_PATH.
c++ -std=c++20 "$host/host.cpp" -o "$work/host-pc" \
  $(pkg-config --cflags --libs dataindexbx-api dataindexbx) \
  -Wl,-rpath,"$(pkg-config --variable=libdir dataindexbx)"
check_run "$work/host-pc"
echo "installed package builds and runs a host with find_package and with pkg-config"
