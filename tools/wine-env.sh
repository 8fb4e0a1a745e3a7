# Sourced by the Wine scripts: wine_env ARCH BUILD_DIR sets up the
# environment that runs one Windows build under Wine, and makes its prefix
# and the private Chinese locale on first use (see tools/wine-run.sh).
#
# The 32-bit build needs Debian's i386 Wine (multiarch wine32:i386, which
# tools/setup-wine.sh installs). On a machine whose kernel cannot run 32-bit
# code, setup-wine.sh has the kernel hand i386 programs to qemu-i386.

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
