# shellcheck shell=bash
# Shared by the scripts that check things in a fresh Debian 12 root (sourced,
# not run): which mirror to use, and the host's apt, CA and npm settings to
# copy into a root so that it reaches the same registries.

# The Debian mirror the machine's apt uses (deb822 or one-line sources).
debian_mirror() {
  local mirror
  mirror="$(awk '/^URIs:/ && $2 ~ /debian\/?$/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)"
  [ -n "$mirror" ] || mirror="$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' \
                                /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)"
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Copies the host's settings into ROOT: apt's sources, keyrings and settings
# replace debootstrap's; the CA bundle for the first downloads and the local
# certificates so that the ca-certificates package keeps them when it
# rebuilds the bundle (registries may be reached through a proxy with its
# own certificate); npm settings; name resolution.
copy_host_settings() {
  local root="$1" f
  rm -f "$root/etc/apt/sources.list"
  cp -a /etc/apt/sources.list "$root/etc/apt/" 2>/dev/null || true
  mkdir -p "$root/etc/apt/sources.list.d" "$root/etc/apt/apt.conf.d" "$root/etc/apt/trusted.gpg.d" "$root/usr/share/keyrings"
  find /etc/apt/sources.list.d -maxdepth 1 \( -name '*.list' -o -name '*.sources' \) -exec cp -a {} "$root/etc/apt/sources.list.d/" \;
  cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
  cp -a /etc/apt/trusted.gpg.d/. "$root/etc/apt/trusted.gpg.d/" 2>/dev/null || true
  [ ! -d /etc/apt/auth.conf.d ] || cp -a /etc/apt/auth.conf.d "$root/etc/apt/"
  cp -an /usr/share/keyrings/. "$root/usr/share/keyrings/"
  mkdir -p "$root/etc/ssl/certs" "$root/usr/local/share/ca-certificates"
  cp -aL /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/" 2>/dev/null || true
  cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
  for f in /etc/npmrc /usr/etc/npmrc /root/.npmrc; do
    [ ! -f "$f" ] || { mkdir -p "$root$(dirname "$f")"; cp -a "$f" "$root$f"; }
  done
  cp -aL /etc/resolv.conf "$root/etc/resolv.conf"
  cp -a /etc/hosts "$root/etc/hosts"
}
