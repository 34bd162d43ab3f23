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
for lib in dataindexbx dataindexhost; do
  soname=$(objdump -p "$libdir/lib$lib.so" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "lib$lib.so.1" ] || { echo "lib$lib.so has soname '$soname'" >&2; exit 1; }
done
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
c++ -std=c++20 "$host/host.cpp" -o "$work/host-pc" $(pkg-config --cflags --libs dataindexbx) \
  -Wl,-rpath,"$(pkg-config --variable=libdir dataindexbx)"
check_run "$work/host-pc"
echo "installed package builds and runs a host with find_package and with pkg-config"
