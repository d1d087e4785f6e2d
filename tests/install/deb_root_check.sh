#!/usr/bin/env bash
# Installs the .deb with apt into a fresh minimal Debian 12 root and runs the
# installed Tobrin there, offscreen, as root and as a normal user, twice each
# (each run ended by SIGTERM, as at the end of a session). Checks that the
# settings go to each user's ~/.config/Tobrin/Tobrin.ini, that the values of
# a Tobrin.ini an older version left in /usr/bin are carried over once, that
# the output folder is kept between runs, and that nothing below /usr was
# written: `dpkg -V halvane` is clean and `find /usr -newer STAMP` is empty.
#
# The fresh root is BASE_ROOT (made with `debootstrap --variant=minbase
# bookworm`), left untouched: everything happens in an overlay on top of it,
# so one base serves many checks. Without BASE_ROOT one is made first
# (a few minutes). Not part of CI; needs root and the network for apt.
# Usage: deb_root_check.sh DEB [BASE_ROOT]
set -euo pipefail
deb="$(realpath "$1")" base="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "deb_root_check: needs root (overlay mount, chroot)" >&2; exit 2; }
[ -f "$deb" ] || { echo "deb_root_check: no such .deb: $deb" >&2; exit 2; }
# shellcheck source=scripts/debian_root.sh
. "$here/../../scripts/debian_root.sh"

scratch="$(mktemp -d /var/tmp/halvane-debcheck.XXXXXX)"
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "$base" ]; then
  command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  }
  base="$scratch/base"
  echo "== debootstrap bookworm into $base"
  debootstrap --variant=minbase bookworm "$base" "$(debian_mirror)" >"$scratch/debootstrap.log" 2>&1 ||
    { tail -n 30 "$scratch/debootstrap.log"; fail "debootstrap"; }
fi
[ -x "$base/usr/bin/apt-get" ] || fail "$base is no Debian root"

root="$scratch/root"
mkdir -p "$scratch/upper" "$scratch/work" "$root"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$scratch/upper,workdir=$scratch/work" "$root"
mounted+=("$root")
copy_host_settings "$root"
mount -t proc proc "$root/proc"; mounted+=("$root/proc")
mount -t sysfs sys "$root/sys"; mounted+=("$root/sys")
mount --rbind /dev "$root/dev"; mount --make-rslave "$root/dev"; mounted+=("$root/dev")

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive ${http_proxy:+http_proxy=$http_proxy} \
    ${https_proxy:+https_proxy=$https_proxy} ${no_proxy:+no_proxy=$no_proxy} bash -c "$1" </dev/null
}

echo "== apt-get install $(basename "$deb")"
cp "$deb" "$root/tmp/halvane.deb"
in_root "apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/halvane.deb" \
  >"$scratch/apt.log" 2>&1 || { tail -n 30 "$scratch/apt.log"; fail "apt-get install"; }
in_root "useradd -m tester"

# One session of the installed Tobrin as USER: the window comes up, the
# session ends with SIGTERM, and the program must end by itself with 0.
cat >"$root/tmp/session.sh" <<'SESSION'
#!/bin/bash
set -u
QT_QPA_PLATFORM=offscreen /usr/bin/Tobrin 2>>"$HOME/tobrin.err" &
pid=$!
sleep 3
kill -TERM "$pid"
for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
wait "$pid"
SESSION
chmod 755 "$root/tmp/session.sh"
session() { # USER HOME
  local cmd="cd $2 && env -i HOME=$2 PATH=/usr/bin:/bin LANG=C.UTF-8 /tmp/session.sh"
  if [ "$1" = root ]; then in_root "$cmd"; else in_root "runuser -u $1 -- bash -c '$cmd'"; fi
}
setting() { # FILE KEY
  sed -n "s/^$2=//p" "$root$1"
}

# What an older version left beside the program.
printf '[Options]\nOutputToSamePath=1\nRecentOutputFolder=/srv/from-old-version/\n' >"$root/usr/bin/Tobrin.ini"
cp "$root/usr/bin/Tobrin.ini" "$scratch/old.ini"
sleep 1
touch "$root/tmp/stamp"
sleep 1

for who in root tester; do
  home=/root; [ "$who" = root ] || home="/home/$who"
  ini="$home/.config/Tobrin/Tobrin.ini"
  session "$who" "$home" || fail "Tobrin as $who did not end with 0: $(cat "$root$home/tobrin.err" 2>/dev/null)"
  [ -f "$root$ini" ] || fail "Tobrin as $who wrote no $ini"
  [ "$(setting "$ini" RecentOutputFolder)" = /srv/from-old-version/ ] || fail "$who: old values not carried over: $(cat "$root$ini")"
  [ "$(setting "$ini" OutputToSamePath)" = 1 ] || fail "$who: OutputToSamePath not carried over"
  # Compared by number: the host may give the root's user ids other names.
  [ "$(stat -c %u "$root$ini")" = "$(in_root "id -u $who")" ] || fail "$ini does not belong to $who"
  # The user picks another folder; the next run keeps it.
  sed -i "s#^RecentOutputFolder=.*#RecentOutputFolder=$home/kept out/#; s#^OutputToSamePath=.*#OutputToSamePath=0#" "$root$ini"
  session "$who" "$home" || fail "second Tobrin as $who did not end with 0"
  [ "$(setting "$ini" RecentOutputFolder)" = "$home/kept out/" ] || fail "$who: output folder not kept: $(cat "$root$ini")"
  [ "$(setting "$ini" OutputToSamePath)" = 0 ] || fail "$who: output mode not kept"
  echo "Tobrin as $who: settings in $ini, carried over once, kept between runs: ok"
done

cmp -s "$root/usr/bin/Tobrin.ini" "$scratch/old.ini" || fail "the old /usr/bin/Tobrin.ini was changed"
verify="$(in_root "dpkg -V halvane" 2>&1)" || fail "dpkg -V halvane: $verify"
[ -z "$verify" ] || fail "dpkg -V halvane: $verify"
echo "dpkg -V halvane: clean"
written="$(in_root "find /usr -newer /tmp/stamp")"
[ -z "$written" ] || fail "written below /usr during the runs: $written"
echo "find /usr -newer stamp: empty"
echo "deb_root_check: PASSED"
