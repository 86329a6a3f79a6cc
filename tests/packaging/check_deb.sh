#!/usr/bin/env bash
# Builds the Debian package from the build folder with cpack and checks what it holds: the
# program and its desktop files, dependencies found by dpkg-shlibdeps, no maintainer scripts
# (dpkg triggers refresh the desktop's caches), and a program that starts from the unpacked
# package alone. Then as Debian would: lintian finds no error and no warning, the manual page
# renders without a complaint and documents the options, the changelog's latest entry is this
# version released on the day the software centre names, and the package recommends the one
# that holds Qt's translations.
#   check_deb.sh <build folder>
set -uo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
need cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog dpkg-query lintian man qtpaths6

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
version="${version_line##* }"
[[ "$(dpkg-deb --field "$deb" Version)" == "$version" ]] ||
    fail "the package version is not the program's $version"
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

# Every tag stays in the log, info included, so a new one is seen; only errors and warnings fail.
lintian --display-info --tag-display-limit 0 --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
((lintian_status == 0)) || fail "lintian reports errors or warnings (exit status $lintian_status)"

# man warns on stderr about anything groff cannot lay out; the page must name every option and
# the variable the program reads.
man_page="$work/unpacked/usr/share/man/man1/dorvask.1.gz"
rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man_page" 2>"$work/man.log")" ||
    fail "man cannot render the manual page"
if [[ -s "$work/man.log" ]]; then
    cat "$work/man.log" >&2
    fail "man complains about the manual page"
fi
for word in --documents --version -v DORVASK_DOCUMENTS Documents/Dorvask; do
    grep -qF -- "$word" <<<"$rendered" || fail "the manual page does not mention $word"
done

doc="$work/unpacked/usr/share/doc/dorvask"
zcat "$doc/changelog.gz" >"$work/changelog"
[[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" == "$version" ]] ||
    fail "the changelog's latest entry is not version $version"
released="$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%F)"
metainfo="$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml"
grep -q "<release version=\"$version\" date=\"$released\"" "$metainfo" ||
    fail "the changelog dates $version $released, the software centre another day"

qt_translations="$(qtpaths6 --query QT_INSTALL_TRANSLATIONS)/qtbase_de.qm"
holder="$(dpkg-query -S "$qt_translations" 2>/dev/null | cut -d: -f1)"
[[ -n "$holder" ]] || fail "no package holds $qt_translations (scripts/bootstrap installs it)"
recommends="$(dpkg-deb --field "$deb" Recommends)"
[[ -n "$holder" && ", $recommends," == *", $holder,"* ]] ||
    fail "the package does not recommend $holder, which holds Qt's translations: '$recommends'"

finish
