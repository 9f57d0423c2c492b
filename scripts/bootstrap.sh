#!/bin/sh
# Installs everything the native and windows builds and their tests need on a
# Debian 12 machine. Safe to run again: when every package is present it only
# checks and returns within a second or two.
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev llvm \
googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libdeflate-dev \
g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
wine wine32:i386 fonts-wine xvfb xauth imagemagick locales valgrind xz-utils gzip python3"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "bootstrap: installing:$missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# The posix thread model gives std::thread and friends to the cross compiler.
for tool in i686-w64-mingw32-g++ i686-w64-mingw32-gcc; do
    current=$(update-alternatives --query "$tool" 2>/dev/null | sed -n 's/^Value: //p')
    case "$current" in
        *-posix) ;;
        *) $SUDO update-alternatives --set "$tool" "/usr/bin/$tool-posix" >/dev/null 2>&1 || true ;;
    esac
done

# Wine takes the ANSI code page from the host locale: the tests run under an
# English one (C.UTF-8) and a Russian one.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf8$'; then
    if ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo "ru_RU.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    if ! grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo "en_US.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null
fi

echo "bootstrap: all build and test dependencies are present"
