#!/usr/bin/env bash
# Installs the build folder into a temporary DESTDIR under the prefix /usr and looks at the
# result as a desktop does: the files are where the desktop looks, the desktop entry and the
# software-centre description pass their validators, the installed program starts from the
# installed tree, and with the installed MIME package registered a statement file is known
# by its type and opens with the program. In a build users run, hardening-check finds Debian's
# protections on the installed program.
#   check_install.sh <build folder>
set -uo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
need cmake readelf desktop-file-validate appstreamcli update-mime-database \
    update-desktop-database xdg-mime mimetype hardening-check

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
    finish
fi

while read -r file; do
    [[ -f "$root$file" ]] || fail "not installed: $file"
done < <(expected_files /usr)
program="$root/usr/bin/dorvask"
desktop="$root/usr/share/applications/$app_id.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
mime_package="$root/usr/share/mime/packages/$app_id.xml"

# A PNG in the wrong size folder shows blurred or not at all: the header's width and height
# (big-endian, bytes 16 to 23) must match the folder.
for size in "${icon_sizes[@]}"; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [[ -f "$png" ]] || continue
    read -r -a header < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3]))
    height=$(((header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7]))
    [[ "$width x $height" == "$size x $size" ]] || fail "icon ${size}x${size} is ${width}x${height}"
done

# The installed program must not lean on the build folder for its libraries.
if [[ -x "$program" ]]; then
    if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "the installed program still looks for libraries in $build"
    fi
    version_line="$(env -u LD_LIBRARY_PATH "$program" --version)" ||
        fail "the installed program does not start"
    version="${version_line##* }"
    grep -q "<release version=\"$version\"" "$metainfo" ||
        fail "the description names no release $version"
fi

# The builds users run are hardened; the sanitizer build is not (packaging/hardening holds the
# same rules to hardening-check in every run). Overflow-checked libc calls need an optimising
# compiler, so an unoptimised build is held to the rest.
if ! grep -q '^DORVASK_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    checks=("${hardening_checks[@]}")
    build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
    [[ "$build_type" == "Debug" || -z "$build_type" ]] && checks+=(--nofortify)
    shopt -s nullglob
    for elf in "$program" "$root"/usr/lib/*/dorvask/*.so*; do
        [[ -f "$elf" && ! -L "$elf" ]] || continue
        hardening-check --quiet "${checks[@]}" "$elf" ||
            fail "hardening-check: ${elf#"$root"} lacks a protection"
    done
    shopt -u nullglob
fi

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the description"

# The file manager runs the entry's Exec line with the file: it must name the installed
# program and take a file argument.
exec_line="$(grep -m1 '^Exec=' "$desktop")"
read -r -a exec_words <<<"${exec_line#Exec=}"
[[ -x "$root/usr/bin/${exec_words[0]}" ]] || fail "Exec names ${exec_words[0]}, not an installed program"
[[ " ${exec_words[*]:1} " == *" %f "* || " ${exec_words[*]:1} " == *" %F "* ]] ||
    fail "Exec takes no file: $exec_line"

# A desktop of its own: only the installed MIME package and desktop entry, none of the
# system's, so the answers below can only come from them.
data="$work/data"
mkdir -p "$data/mime/packages" "$data/applications" "$work/home" "$work/config"
cp "$mime_package" "$data/mime/packages/"
cp "$desktop" "$data/applications/"
XDG_DATA_HOME="$data" update-mime-database "$data/mime" || fail "update-mime-database rejects the MIME package"
update-desktop-database "$data/applications" || fail "update-desktop-database failed"
desktop_xdg() {
    env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$data" XDG_DATA_DIRS="$work/none" \
        XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/none" xdg-mime "$@"
}

sgml=$'OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n\n<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n'
xml=$'<?xml version="1.0" encoding="UTF-8"?>\n<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE"?>\n<OFX>\n<SIGNONMSGSRSV1>\n'
headerless=$'\n\n<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n'
plain=$'Shopping list\nbread\nmilk\n'
# name | content | the type xdg-mime must answer ("!" before it: must not answer)
samples=(
    "statement.ofx|sgml|application/x-ofx"
    "STATEMENT.OFX|sgml|application/x-ofx"
    "statement.qfx|sgml|application/vnd.intu.qfx"
    "download|sgml|application/x-ofx"
    "bank-export.dat|xml|application/x-ofx"
    "export-without-header|headerless|application/x-ofx"
    "shopping-list|plain|!application/x-ofx"
)
mkdir -p "$work/files"
for sample in "${samples[@]}"; do
    IFS='|' read -r name content expected <<<"$sample"
    printf '%s' "${!content}" >"$work/files/$name"
    answer="$(desktop_xdg query filetype "$work/files/$name" 2>&1)"
    if [[ "$expected" == !* ]]; then
        [[ "$answer" != "${expected#!}" ]] || fail "$name ($content) is taken for ${expected#!}"
    else
        [[ "$answer" == "$expected" ]] || fail "$name ($content) is '$answer', not $expected"
    fi
done

for type in application/x-ofx application/vnd.intu.qfx; do
    handler="$(desktop_xdg query default "$type" 2>&1)"
    [[ "$handler" == "$app_id.desktop" ]] || fail "$type opens with '$handler', not $app_id.desktop"
done

finish
