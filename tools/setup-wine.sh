#!/usr/bin/env bash
# Installs what running the Windows builds under Wine needs, beyond
# tools/setup-debian.sh: Debian's Wine for both targets (64-bit wine64 and,
# through multiarch, the 32-bit wine32:i386), a virtual display and desktop
# tools for the tests and smoke runs, the Chinese locale's source, and zip.
# Runs apt as root, through sudo when needed.
#
# Where the kernel cannot run 32-bit x86 code (some virtual machines have no
# IA-32 emulation), i386 programs are handed to qemu-i386 through
# binfmt_misc; that lasts until the machine restarts.
set -euo pipefail
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  wine wine64 wine32:i386
  xvfb xauth xdotool imagemagick
  locales fonts-wqy-microhei zip
)
need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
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

# The 32-bit Wine loader is itself an i386 program: if it cannot start, the
# kernel lacks IA-32 emulation, and qemu-i386 runs i386 programs instead.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "setup-wine: this kernel does not run 32-bit programs; using qemu-i386" >&2
  if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
    $SUDO apt-get install -y -q --no-install-recommends qemu-user-static
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  if [ ! -e "$binfmt/register" ]; then
    $SUDO mount -t binfmt_misc binfmt_misc "$binfmt"
  fi
  if [ ! -e "$binfmt/qemu-i386" ]; then
    # ELF, 32-bit, little-endian, executable or shared object, machine 386.
    # F: the kernel opens qemu now, so it also works inside other roots.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      | $SUDO tee "$binfmt/register" >/dev/null
  fi
  /usr/lib/wine/wine --version >/dev/null
fi
