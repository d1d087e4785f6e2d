#!/usr/bin/env bash
# Proves the README's two commands on a fresh minimal Debian 12: builds a root
# with debootstrap (--variant=minbase) from the Debian mirror this machine's
# apt uses, copies in this checkout's committed state (a clone at HEAD) with
# ../shared beside it, the machine's CA certificates and its apt and npm
# settings (registries may be reached through a proxy with its own
# certificate), then runs the README's first command and its second (as CI
# does: CI=true, no standard input) inside with chroot.
# Prints the last lines of each and exits non-zero when either fails, or when
# any test was skipped.
#
# Not part of CI: it takes 15-20 minutes. Needs root and about 3 GB of disk.
# Usage: scripts/fresh-check.sh [--keep] [ROOT_FOLDER]
#   --keep  leave the root in place afterwards (it is removed otherwise)
set -euo pipefail

keep=0
if [ "${1:-}" = "--keep" ]; then keep=1; shift; fi
repo="$(cd "$(dirname "$0")/.." && pwd)"
root="${1:-$(mktemp -d /var/tmp/halvane-fresh.XXXXXX)}"
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (debootstrap, chroot)" >&2; exit 2; }

# ../shared beside the checkout; a git worktree one level deeper finds it
# two levels up, as the build does.
shared="$repo/../shared"
[ -d "$shared" ] || shared="$repo/../../shared"
[ -d "$shared" ] || { echo "fresh-check: no ../shared beside $repo" >&2; exit 2; }

command -v debootstrap >/dev/null || {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
}

# shellcheck source=scripts/debian_root.sh
. "$repo/scripts/debian_root.sh"
mirror="$(debian_mirror)"

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  if [ "$keep" -eq 0 ]; then rm -rf --one-file-system "$root"; else echo "root kept in $root"; fi
}
trap cleanup EXIT

echo "== debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -n 30 "$root.debootstrap.log"; echo "fresh-check: debootstrap failed" >&2; exit 1; }
rm -f "$root.debootstrap.log"

copy_host_settings "$root"

# The project as a clone of this checkout's HEAD, ../shared beside it.
head="$(git -C "$repo" rev-parse HEAD)"
mkdir -p "$root/work"
git clone -q --no-hardlinks "$repo" "$root/work/halvane"
git -C "$root/work/halvane" checkout -q --detach "$head"
cp -a "$shared/." "$root/work/shared/"
echo "== checking $(git -C "$repo" log -1 --format='%h %s' "$head")"

# /dev with what is mounted below it (/dev/pts, /dev/shm for the browser).
mount -t proc proc "$root/proc"; mounted+=("$root/proc")
mount -t sysfs sys "$root/sys"; mounted+=("$root/sys")
mount --rbind /dev "$root/dev"; mount --make-rslave "$root/dev"; mounted+=("$root/dev")

# The README's commands: the lines of its opening block.
mapfile -t commands < <(awk 'NF == 0 {exit} {print}' "$repo/README.md")
[ "${#commands[@]}" -eq 2 ] || { echo "fresh-check: expected two commands atop README.md" >&2; exit 2; }

run_in_root() {
  # As CI runs it: root, no standard input, a plain environment.
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 CI=true ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    ${no_proxy:+no_proxy=$no_proxy} \
    nice -n 10 bash -c "cd /work/halvane && $1" </dev/null
}

status=0
for i in 0 1; do
  log="$root.command$((i + 1)).log"
  echo "== command $((i + 1)): ${commands[i]}"
  start=$(date +%s)
  if run_in_root "${commands[i]}" >"$log" 2>&1; then result=passed; else result=FAILED; status=1; fi
  tail -n 25 "$log"
  echo "== command $((i + 1)) $result after $(( $(date +%s) - start )) s (full log: $log)"
  [ "$result" = passed ] || break
done

if [ "$status" -eq 0 ]; then
  # Nothing may be skipped on a complete machine.
  if grep -q "The following tests did not run" "$root.command2.log"; then
    echo "fresh-check: some tests were skipped"; status=1
  fi
  # The sample's conversion from the first command.
  [ -s "$root/work/halvane/out/sample/index.html" ] || { echo "fresh-check: no out/sample/index.html"; status=1; }
fi
[ "$status" -eq 0 ] && echo "fresh-check: PASSED" || echo "fresh-check: FAILED"
exit "$status"
