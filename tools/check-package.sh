#!/usr/bin/env bash
# Builds the Debian package and checks it as a player meets it: the desktop
# entry and the metainfo pass the desktop tools, and the package installs
# with apt on a clean Debian 12 (a minimal bookworm made by debootstrap under
# build-package/), where gomoku-brain plays and gomoku-relay listens and
# closes. Needs root, for debootstrap and chroot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh package
build=build-package
start=$(date +%s)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGOMOKU_TESTS=OFF
cmake --build "$build" -j2
rm -f "$build"/gomoku_*.deb
(cd "$build" && cpack)
deb=$(ls "$build"/gomoku_*.deb)
desktop-file-validate "$build"/packaging/*.desktop
appstreamcli validate --no-net --pedantic "$build"/packaging/*.metainfo.xml
built=$(date +%s)

# The clean root. A fresh bookworm is kept as a tar file, so that a second
# run on the same machine starts from it instead of downloading it again.
root=$PWD/$build/clean-root
fresh=$PWD/$build/clean-root.tar
unmount() { if mountpoint -q "$root/proc"; then umount "$root/proc"; fi; }
unmount
rm -rf "$root"
if [ -f "$fresh" ]; then
  mkdir "$root" && tar -xf "$fresh" -C "$root"
else
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
  # The sources of a fresh installation: the release, its updates and the
  # security suite.
  cat > "$root/etc/apt/sources.list" <<'LIST'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
LIST
  tar -cf "$fresh" -C "$root" .
fi
made=$(date +%s)

trap unmount EXIT
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
chroot "$root" apt-get update -q
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")"
installed=$(date +%s)

fail() { echo "check-package: $*" >&2; exit 1; }
for program in gomoku gomoku-brain; do
  chroot "$root" "$program" --version | grep -qx "$program [0-9.]*" || fail "$program --version"
done
[ "$(printf 'START 15\nBEGIN\nEND\n' | chroot "$root" gomoku-brain --level 2)" = "$(printf 'OK\n7,7')" ] ||
  fail "gomoku-brain did not open in the centre"
[ "$(printf 'START 15\nBEGIN\nEND\n' | chroot "$root" gomoku-brain | head -1)" = OK ] || fail "gomoku-brain's master"
for page in gomoku gomoku-brain gomoku-relay; do
  [ -f "$root/usr/share/man/man6/$page.6.gz" ] || fail "no manual page for $page"
done

# The relay in a network namespace of its own, so that it cannot meet
# anything else on this machine: it must listen, then close on SIGTERM.
log=$PWD/$build/relay.log
unshare -n sh -c 'ip link set lo up && exec chroot "$0" gomoku-relay --port 0' "$root" 2>"$log" &
relay=$!
for _ in $(seq 300); do
  grep -q 'listening' "$log" && break
  sleep 0.1
done
grep -q 'listening' "$log" || fail "gomoku-relay did not listen: $(cat "$log")"
kill -TERM "$relay"
wait "$relay" || fail "gomoku-relay did not exit cleanly: $(cat "$log")"
grep -q 'closed' "$log" || fail "gomoku-relay did not close: $(cat "$log")"

echo "check-package: $(basename "$deb") installs and runs on a clean bookworm" \
  "(build $((built - start)) s, clean root $((made - built)) s, apt install $((installed - made)) s)"
