#!/usr/bin/env bash
# Checks one kind of the tree's formatting or linting over the files git tracks, as make test
# runs it: clang-format (Debian 12's, version 14), black, flake8, prettier or eslint. The npm
# tools come from TOOLS_DIR, where the style tests' lock file installed them.
# Usage: check-style.sh KIND [TOOLS_DIR]
set -euo pipefail

kind=${1:?usage: check-style.sh clang-format|black|flake8|prettier|eslint [TOOLS_DIR]}
tools=${2:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

javascript() {
    git ls-files -z '*.js' '*.mjs'
}

case $kind in
clang-format)
    # Other versions format otherwise: the one Debian 12 ships is the one the tree keeps.
    if ! clang-format --version | grep -q 'version 14\.'; then
        echo "check-style.sh: clang-format 14 is wanted, not: $(clang-format --version)" >&2
        exit 1
    fi
    git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
    ;;
black)
    git ls-files -z '*.py' | xargs -0 black --check --quiet
    ;;
flake8)
    git ls-files -z '*.py' | xargs -0 /usr/bin/python3 -m flake8
    ;;
prettier)
    javascript | xargs -0 "$tools/node_modules/.bin/prettier" --check --log-level warn
    ;;
eslint)
    javascript | xargs -0 "$tools/node_modules/.bin/eslint" --config "$tools/eslint.config.mjs" \
        --max-warnings 0
    ;;
*)
    echo "check-style.sh: no check named $kind" >&2
    exit 2
    ;;
esac
