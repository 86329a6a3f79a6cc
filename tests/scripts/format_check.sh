#!/usr/bin/env bash
# The format check must pass a well formatted file and fail a badly formatted one.
set -euo pipefail
root="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/good" "$scratch/bad"
cat > "$scratch/good/Good.cpp" <<'CPP'
namespace dorvask {

int twice(int value)
{
    return value * 2;
}

} // namespace dorvask
CPP
printf 'namespace dorvask {\nint twice(int value){return value*2;}\n}\n' > "$scratch/bad/Bad.cpp"

"$root/scripts/format" --check "$scratch/good" || { echo "a well formatted file was refused"; exit 1; }
if "$root/scripts/format" --check "$scratch/bad" 2>/dev/null; then
    echo "a badly formatted file passed the check"
    exit 1
fi
echo "format check: good file passes, bad file fails"
