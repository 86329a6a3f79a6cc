# Shared by the packaging checks: failure reporting and the tools they need.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A missing tool is a failure, never a reason to skip: the CI machine has them all.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            echo "FAIL: $tool is not installed (scripts/bootstrap installs it)" >&2
            exit 1
        }
    done
}

finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

readonly app_id=org.dorvask.Dorvask
readonly icon_sizes=(16 22 24 32 48 64 128 256)

# Every file a desktop needs from an installation under prefix $1.
expected_files() {
    local prefix="$1" size
    echo "$prefix/bin/dorvask"
    echo "$prefix/share/applications/$app_id.desktop"
    echo "$prefix/share/mime/packages/$app_id.xml"
    echo "$prefix/share/metainfo/$app_id.metainfo.xml"
    echo "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
    echo "$prefix/share/doc/dorvask/copyright"
    echo "$prefix/share/doc/dorvask/changelog.gz"
    echo "$prefix/share/man/man1/dorvask.1.gz"
    for size in "${icon_sizes[@]}"; do
        echo "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
}

# hardening-check also asks for control-flow protection, which Debian 12 does not build with: its
# start files carry no marking for it, so no program linked there can have it.
readonly hardening_checks=(--nocfprotection)
