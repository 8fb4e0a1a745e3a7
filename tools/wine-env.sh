# Sourced by the Wine scripts: wine_env ARCH BUILD_DIR sets up the
# environment that runs one Windows build under Wine, and makes its prefix
# and the private Chinese locale on first use (see tools/wine-run.sh).
#
# The 32-bit build needs Debian's i386 Wine (multiarch wine32:i386, which
# tools/setup-wine.sh installs) and a kernel that runs 32-bit x86 programs.

# True when the kernel runs 32-bit x86 programs. Some virtual machines' kernels
# have no IA-32 emulation; qemu-i386 is no way round that, since 32-bit Wine
# never gets through its start-up under it. The probe is the smallest i386
# program there is: one ELF header, one segment, and exit(0).
kernel_runs_i386() {
  local probe rc=0
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null || rc=1
  rm -f "$probe"
  return $rc
}

wine_env() {
  local arch=$1 build=$2
  case "$arch" in
    x86_64) WINE_LOADER=/usr/lib/wine/wine64 WINEARCH=win64 ;;
    i686) WINE_LOADER=/usr/lib/wine/wine WINEARCH=win32 ;;
    *) echo "wine-env: unknown target '$arch' (i686 or x86_64)" >&2; return 2 ;;
  esac
  if [ ! -x "$WINE_LOADER" ]; then
    echo "wine-env: $WINE_LOADER is missing; run tools/setup-wine.sh" >&2
    return 1
  fi
  export WINEARCH WINE_LOADER WINELOADER=$WINE_LOADER
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix}
  export LOCPATH=${LOCPATH:-$build/locale}
  export LANG=zh_CN.UTF-8
  unset LC_ALL LANGUAGE
  # Wine would offer to download Mono and Gecko into a new prefix; the
  # programs need neither, and nothing is downloaded at run time.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

  mkdir -p "$build"
  (
    flock 9
    if [ ! -e "$LOCPATH/zh_CN.UTF-8/LC_CTYPE" ]; then
      mkdir -p "$LOCPATH"
      # localedef warns about the locale's own oddities yet writes it.
      localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8" 2>/dev/null || true
      if [ ! -e "$LOCPATH/zh_CN.UTF-8/LC_CTYPE" ]; then
        echo "wine-env: localedef could not make zh_CN.UTF-8 (package locales)" >&2
        exit 1
      fi
    fi
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
      echo "wine-env: making the $WINEARCH Wine prefix $WINEPREFIX" >&2
      "$WINE_LOADER" wineboot.exe -i >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver -w
      if [ ! -e "$WINEPREFIX/system.reg" ]; then
        echo "wine-env: wineboot did not make $WINEPREFIX" >&2
        exit 1
      fi
    fi
  ) 9>"$build/.wine-setup.lock"
}
