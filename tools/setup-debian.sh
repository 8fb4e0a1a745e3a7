#!/usr/bin/env bash
# Installs everything the build, the tests and the Windows cross-builds need
# from Debian 12's own packages. Runs apt as root, through sudo when needed.
set -euo pipefail
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libpng-dev zlib1g-dev
  libgtest-dev libbenchmark-dev fonts-wqy-microhei
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
  dpkg-dev xz-utils
)
# The Windows builds compile libpng from the source of Debian's own package
# (Debian has no MinGW libpng), which needs bookworm's source index; main
# only, since the security suite's source files may be missing.
src_list=/etc/apt/sources.list.d/gomoku-deb-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    | $SUDO tee "$src_list" >/dev/null
fi
if ! compgen -G '/var/lib/apt/lists/*_bookworm_main_source_Sources*' >/dev/null; then
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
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
