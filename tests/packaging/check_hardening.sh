#!/usr/bin/env bash
# Builds a small program with the project's hardening rules in an optimised configuration, with
# the compiler and linker of the build folder, and holds it to every check of hardening-check:
# a position-independent program, a stack protector, overflow-checked libc calls, read-only
# relocations and binding at start.
#   check_hardening.sh <build folder>
set -uo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
need cmake ninja hardening-check

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
compiler="$(cache_value CMAKE_CXX_COMPILER)"
linker_flags=""
mold="$(cache_value MOLD_PROGRAM)"
[[ -n "$mold" && "$mold" != *NOTFOUND ]] && linker_flags="-fuse-ld=mold"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$here/hardening" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" \
    >"$work/configure.log" 2>&1 ||
    ! cmake --build "$work" >"$work/build.log" 2>&1; then
    cat "$work/configure.log" "$work/build.log" >&2 2>/dev/null
    fail "the hardened probe does not build"
    finish
fi
hardening-check "${hardening_checks[@]}" "$work/hardening_probe" || fail "hardening-check finds a protection missing"
finish
