#!/usr/bin/env bash
# Builds the Debian package from the build folder with cpack and checks what it holds: the
# program and its desktop files, dependencies found by dpkg-shlibdeps, no maintainer scripts
# (dpkg triggers refresh the desktop's caches), and a program that starts from the unpacked
# package alone.
#   check_deb.sh <build folder>
set -uo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
need cpack dpkg-deb dpkg-shlibdeps

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack could not build the package"
    finish
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
if ((${#debs[@]} != 1)); then
    fail "cpack made ${#debs[@]} packages, not one"
    finish
fi
deb="${debs[0]}"

dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/contents"
while read -r file; do
    grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done < <(expected_files /usr)

version_line="$("$build/src/app/dorvask" --version)"
[[ "$(dpkg-deb --field "$deb" Version)" == "${version_line##* }" ]] ||
    fail "the package version is not the program's ${version_line##* }"
depends="$(dpkg-deb --field "$deb" Depends)"
[[ "$depends" == *libqt6widgets6* && "$depends" == *libc6* ]] ||
    fail "the dependencies were not found by dpkg-shlibdeps: '$depends'"
[[ "$depends" != *dorvask* ]] || fail "the package depends on its own libraries: '$depends'"

dpkg-deb --control "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [[ ! -e "$work/control/$script" ]] || fail "the package has a $script script"
done

# Everything the program loads of ours travels in the package.
dpkg-deb --extract "$deb" "$work/unpacked"
env -u LD_LIBRARY_PATH "$work/unpacked/usr/bin/dorvask" --version >/dev/null ||
    fail "the packaged program does not start from the package alone"

finish
