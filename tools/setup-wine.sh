#!/usr/bin/env bash
# Installs what running the Windows builds under Wine needs, beyond
# tools/setup-debian.sh: Debian's Wine for both targets (64-bit wine64 and,
# through multiarch, the 32-bit wine32:i386), a virtual display and desktop
# tools for the tests and smoke runs, the Chinese locale's source, and zip.
# Runs apt as root, through sudo when needed.
#
# The 32-bit Wine is installed only where the kernel can run it (see
# kernel_runs_i386 in tools/wine-env.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/wine-env.sh
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  wine wine64
  xvfb xauth xdotool imagemagick
  locales fonts-wqy-microhei zip unzip python3
)
need_update=0
if kernel_runs_i386; then
  packages+=(wine32:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    need_update=1
  fi
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
