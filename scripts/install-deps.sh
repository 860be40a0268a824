#!/usr/bin/env bash
# Installs with apt-get whatever the build, the tests and the Wine runs need and the
# machine lacks. Run as root on Debian; does nothing when all is there.
set -euo pipefail

packages=(
    cmake ninja-build make g++ clang libclang-rt-14-dev pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev valgrind
    liblzma-dev lzma-dev
    mingw-w64 g++-mingw-w64-i686 binutils-mingw-w64-i686
    g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 dpkg-dev faketime tzdata
    wine wine32:i386 wine64
    xvfb xdotool x11-utils x11-apps libx11-dev
    fonts-wqy-microhei fonts-wine locales
    python3 python3-pefile imagemagick zip unzip e2fsprogs time
    emscripten chromium chromium-driver python3-selenium
    lintian groff-base bash-completion zsh fish
    clang-format black python3-flake8
)
# The page's build needs node and npm; where another node is installed, Debian's would conflict.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

# hardening-check, for the release tests, comes with devscripts, whose recommends are many.
bare_packages=(devscripts)

missing_of() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            echo "$package"
        fi
    done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_bare < <(missing_of "${bare_packages[@]}")

if ((${#missing[@]} + ${#missing_bare[@]})); then
    echo "installing: ${missing[*]} ${missing_bare[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -qq
    if ((${#missing[@]})); then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
    if ((${#missing_bare[@]})); then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing_bare[@]}" >/dev/null
    fi
fi

# Wine takes its ANSI code page from the locale: 936 needs zh_CN.UTF-8.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    locale-gen >/dev/null
fi
