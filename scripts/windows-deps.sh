#!/usr/bin/env bash
# Cross-builds the two image libraries the Windows builds need (libjpeg-turbo and libpng)
# with MinGW-w64, from Debian's own source packages:
#
#   scripts/windows-deps.sh BUILD_FOLDER
#
# Debian's JUCE comes without its bundled copies of these libraries and Debian has no
# MinGW builds of them. The source packages below are pinned by version and checked by
# SHA-256 (the sums are those of the packages' .dsc files); Debian's patches from each
# package's series are applied. Everything happens inside BUILD_FOLDER/deps and is done
# once per build folder: a finished library leaves a stamp and is not built again.
#
# The files are fetched from the archives this machine's apt is configured with (the
# repositories `apt-get indextargets` names, from /etc/apt/sources.list and
# /etc/apt/sources.list.d): each is asked in turn for the file's pool path until one has it,
# through apt's own proxy setting if one is made. The apt configuration is read, never
# changed (no deb-src lines are needed). VANTRELLE_DEBIAN_ARCHIVE, if set, names the
# archive's base address to use instead (an http, https or file address). A folder in
# VANTRELLE_DEBIAN_SOURCES, if set, is searched for the files before any download (for
# machines without network access); sums are checked either way.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_FOLDER" >&2
    exit 2
fi

build=$(mkdir -p "$1" && cd "$1" && pwd)
deps=$build/deps
prefix=$deps/prefix
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake
mkdir -p "$deps/downloads" "$prefix"

# name version pool-path orig-file orig-sha256 debian-file debian-sha256
packages=(
    "libjpeg-turbo 1:2.1.5-2 main/libj/libjpeg-turbo
     libjpeg-turbo_2.1.5.orig.tar.gz 254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
     libjpeg-turbo_2.1.5-2.debian.tar.xz cdb2433c2f7101345c1ffa14efb943787c675b86354691a32490845fe4bc9237"
    "libpng1.6 1.6.39-2+deb12u5 main/libp/libpng1.6
     libpng1.6_1.6.39.orig.tar.gz a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
     libpng1.6_1.6.39-2+deb12u5.debian.tar.xz ab14906eda9fddf14cbb1e589b9ba7439c22e233dc3c5e3cf9356c9625565a82"
)

# The base addresses to ask, one a line: the override, or every repository apt knows of
# (in the order apt lists them) that curl can fetch from.
archives() {
    if [ -n "${VANTRELLE_DEBIAN_ARCHIVE:-}" ]; then
        echo "${VANTRELLE_DEBIAN_ARCHIVE%/}"
        return
    fi
    apt-get indextargets --no-release-info --format '$(REPO_URI)' 2> /dev/null \
        | grep -E '^(https?|file)://' | sed 's|/*$||' | awk '!seen[$0]++' || true
}

# apt's proxy for plain and secure http, if the configuration sets one and the
# environment does not.
apt_proxy() {
    local scheme value
    for scheme in http https; do
        value=
        eval "$(apt-config shell value "Acquire::$scheme::Proxy" 2> /dev/null || true)"
        if [ -n "$value" ] && [ "$value" != DIRECT ] && [ -z "$(printenv "${scheme}_proxy" || true)" ]; then
            export "${scheme}_proxy=$value"
        fi
    done
}

fetch() {
    local pool=$1 file=$2 sum=$3 target=$deps/downloads/$2
    if [ ! -f "$target" ] && [ -n "${VANTRELLE_DEBIAN_SOURCES:-}" ] && [ -f "$VANTRELLE_DEBIAN_SOURCES/$file" ]; then
        cp "$VANTRELLE_DEBIAN_SOURCES/$file" "$target.part"
        mv "$target.part" "$target"
    fi
    if [ ! -f "$target" ]; then
        local archive tried=()
        mapfile -t tried < <(archives)
        if [ ${#tried[@]} -eq 0 ]; then
            echo "windows-deps: apt is configured with no http, https or file archive;" \
                "set VANTRELLE_DEBIAN_ARCHIVE or VANTRELLE_DEBIAN_SOURCES" >&2
            exit 1
        fi
        for archive in "${tried[@]}"; do
            echo "windows-deps: downloading $file from $archive"
            if curl -fsSL --retry 3 --connect-timeout 20 -o "$target.part" "$archive/pool/$pool/$file"; then
                mv "$target.part" "$target"
                break
            fi
            rm -f "$target.part"
        done
        if [ ! -f "$target" ]; then
            echo "windows-deps: no configured archive has pool/$pool/$file (asked: ${tried[*]})" >&2
            exit 1
        fi
    fi
    if ! echo "$sum  $target" | sha256sum -c --quiet -; then
        echo "windows-deps: checksum mismatch for $file (removed; run again to download anew)" >&2
        rm -f "$target"
        exit 1
    fi
}

# Unpacks the original tarball, adds Debian's folder and applies its patch series.
unpack() {
    local name=$1 orig=$2 debian=$3 source=$deps/src/$1
    rm -rf "$source"
    mkdir -p "$source"
    tar -xf "$deps/downloads/$orig" -C "$source" --strip-components=1
    tar -xf "$deps/downloads/$debian" -C "$source"
    if [ -f "$source/debian/patches/series" ]; then
        local patch
        while read -r patch _; do
            case "$patch" in ''|'#'*) continue ;; esac
            patch -d "$source" -p1 --quiet --forward < "$source/debian/patches/$patch"
        done < "$source/debian/patches/series"
    fi
}

# Configures and builds one static library target (not the package's programs and tests),
# then copies the library and the headers JUCE needs into the prefix.
cmake_cross() {
    local source=$1 binary=$2 target=$3
    shift 3
    cmake -S "$source" -B "$binary" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER= \
        "$@" > "$binary.log" 2>&1 || { cat "$binary.log" >&2; exit 1; }
    cmake --build "$binary" --target "$target" -j"${VANTRELLE_JOBS:-$(nproc)}" >> "$binary.log" 2>&1 \
        || { tail -50 "$binary.log" >&2; exit 1; }
}

install_files() {
    local folder=$1
    shift
    mkdir -p "$prefix/$folder"
    cp "$@" "$prefix/$folder/"
}

apt_proxy
for entry in "${packages[@]}"; do
    read -r name version pool orig origSum debian debianSum <<< "$(echo $entry)"
    stamp=$deps/$name-$version.done
    if [ -f "$stamp" ]; then
        continue
    fi
    echo "windows-deps: building $name $version"
    fetch "$pool" "$orig" "$origSum"
    fetch "$pool" "$debian" "$debianSum"
    unpack "$name" "$orig" "$debian"
    source=$deps/src/$name
    binary=$deps/build-$name
    case "$name" in
        libjpeg-turbo)
            # SIMD needs nasm; JUCE decodes the odd embedded JPEG, so plain C is enough.
            cmake_cross "$source" "$binary" jpeg-static \
                -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
                -DWITH_JAVA=OFF -DWITH_CRT_DLL=OFF
            install_files lib "$binary/libjpeg.a"
            # JUCE's loader includes the internal header too, as Debian's -dev package ships it.
            install_files include "$source/jpeglib.h" "$source/jmorecfg.h" "$source/jerror.h" \
                "$source/jpegint.h" "$binary/jconfig.h"
            # JUCE includes jpeglib.h inside a namespace of its own and, under MinGW, uses
            # that namespace's "boolean". The Windows jconfig.h leaves the typedef out once
            # <rpcndr.h> has declared a global one (always, after <windows.h>); keep it, as
            # the same unsigned char, so both exist.
            sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* boolean: always declared, see scripts/windows-deps.sh */|' \
                "$prefix/include/jconfig.h"
            grep -q '^#if 1 /\* boolean' "$prefix/include/jconfig.h"
            ;;
        libpng1.6)
            # zlib comes from Debian's libz-mingw-w64-dev.
            cmake_cross "$source" "$binary" png_static \
                -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
            install_files lib "$binary/libpng16.a"
            install_files include "$source/png.h" "$source/pngconf.h" "$binary/pnglibconf.h"
            ;;
    esac
    touch "$stamp"
done

for file in lib/libjpeg.a lib/libpng16.a include/jpeglib.h include/jpegint.h include/png.h; do
    if [ ! -f "$prefix/$file" ]; then
        echo "windows-deps: $prefix/$file is missing after the build" >&2
        exit 1
    fi
done
echo "windows-deps: libraries ready in $prefix"
