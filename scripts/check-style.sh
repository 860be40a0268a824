#!/usr/bin/env bash
# Checks one kind of the tree's formatting or linting over the files git tracks, as make test
# runs it: clang-format (Debian 12's, version 14), black, flake8, prettier, eslint, or docs
# (the Markdown's line lengths and links). The npm tools come from TOOLS_DIR, where the style
# tests' lock file installed them.
# Usage: check-style.sh KIND [TOOLS_DIR]
set -euo pipefail

kind=${1:?usage: check-style.sh clang-format|black|flake8|prettier|eslint|docs [TOOLS_DIR]}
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
docs)
    # The README fits a screen or two; no line outside a code block runs past 300 characters,
    # and every relative link names a file of the tree.
    if (($(wc -l <README.md) > 200)); then
        echo "README.md: $(wc -l <README.md) lines, over 200" >&2
        exit 1
    fi
    git ls-files -z 'README.md' 'HACKING.md' 'SECURITY.md' 'CHANGELOG.md' 'docs/*.md' |
        xargs -0 awk '
        FNR == 1 { fenced = 0 }
        /^ *```/ { fenced = !fenced; next }
        !fenced && length > 300 { print FILENAME ":" FNR ": " length " characters"; bad = 1 }
        END { exit bad }' >&2
    status=0
    while IFS= read -r -d '' file; do
        folder=$(dirname "$file")
        while IFS= read -r target; do
            target=${target%%#*}
            if [[ -n $target && ! -e $folder/$target ]]; then
                echo "$file: links to $target, which is not there" >&2
                status=1
            fi
        done < <(grep -o '\](\([^)]*\))' "$file" | sed 's/^](//; s/)$//' |
            grep -v '^[a-z]*:' || true)
    done < <(git ls-files -z 'README.md' 'HACKING.md' 'SECURITY.md' 'CHANGELOG.md' 'docs/*.md')
    exit $status
    ;;
*)
    echo "check-style.sh: no check named $kind" >&2
    exit 2
    ;;
esac
