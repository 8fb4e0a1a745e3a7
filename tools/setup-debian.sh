#!/usr/bin/env bash
# Installs from Debian 12's own packages what a command needs, and nothing
# more. Runs apt as root, through sudo when needed.
#
#   setup-debian.sh [play] [test] [cross] [package] [art]
#
#   play     building and running the game
#   test     play, and the test and benchmark libraries
#   cross    the Windows cross-builds: MinGW-w64, and bookworm's source
#            index for building libpng from Debian's own source
#   package  the Debian package and its checks in a clean root
#   art      redrawing the pictures, sound, icon and cursor in res/ with
#            tools/art/make_art.py (Debian's Python, Pillow, jieba, sox,
#            the two fonts), and photographing the screens for docs/ with
#            tools/screenshots.sh (Xvfb, xdotool, ImageMagick); building
#            never needs it
#
# With no argument, all but art.
set -euo pipefail
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

play=(build-essential cmake pkg-config git
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libpng-dev zlib1g-dev fonts-wqy-microhei)
groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then groups=(test cross package); fi

packages=()
want_sources=0
for g in "${groups[@]}"; do
  case "$g" in
    play) packages+=("${play[@]}") ;;
    # xvfb and libx11-dev: the process tests run the game on a private X server.
    # iproute2: network tests put machines in network namespaces of their own.
    # ninja-build: the sanitized tests build with Ninja, the others with Make.
    # clang-format: tools/check-format.sh.
    test) packages+=("${play[@]}" libgtest-dev libbenchmark-dev xvfb libx11-dev iproute2 ninja-build
      clang-format) ;;
    cross)
      packages+=(build-essential cmake git g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools
        libz-mingw-w64-dev dpkg-dev xz-utils)
      want_sources=1 ;;
    package) packages+=("${play[@]}" dpkg-dev debootstrap desktop-file-utils appstream) ;;
    art) packages+=(python3 python3-pil python3-jieba sox fonts-arphic-ukai fonts-wqy-microhei
      xvfb xdotool imagemagick) ;;
    *) echo "setup-debian.sh: unknown group '$g' (play, test, cross, package, art)" >&2; exit 2 ;;
  esac
done

need_update=0
if [ "$want_sources" = 1 ]; then
  # The Windows builds compile libpng from the source of Debian's own
  # package (Debian has no MinGW libpng), which needs bookworm's source
  # index; main only, since the security suite's source files may be missing.
  src_list=/etc/apt/sources.list.d/gomoku-deb-src.sources
  if [ ! -f "$src_list" ]; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      | $SUDO tee "$src_list" >/dev/null
  fi
  if ! compgen -G '/var/lib/apt/lists/*_bookworm_main_source_Sources*' >/dev/null; then
    need_update=1
  fi
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
