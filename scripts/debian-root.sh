#!/usr/bin/env bash
# Minimal Debian roots, one description for every suite, sourced by the
# scripts that build or test in one (check-debian-source.sh,
# check-fresh-debian.sh):
#
#   root_make SUITE DIR [packages...]  a minimal root of SUITE in DIR
#       (debootstrap --variant=minbase from this machine's mirror; stable
#       suites with their updates and security suites, as an installed Debian
#       has them; sid with its index taken past its Valid-Until, which a
#       mirror's copy outlives), made once and then reused, with these
#       packages (debootstrap --include)
#   root_mount DIR / root_umount DIR   /proc, /dev (and /dev/pts) and /sys
#       inside it, as Debian's build daemons have them
#   root_run DIR command...            the command as root in DIR, with a
#       clean environment
#
# Needs root (debootstrap, mount, chroot).
debian_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || { echo "no Debian mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2; return 1; }
  echo "${mirror%/}"
}

root_make() {
  local suite=$1 dir=$2 mirror security include
  shift 2
  include=$(IFS=,; echo "$*")
  if [ ! -f "$dir/etc/debian_version" ]; then
    mirror=$(debian_mirror) || return 1
    mkdir -p "$dir"
    chmod 0755 "$dir"  # as on any system: every user may enter it (mktemp's folders are 0700)
    debootstrap --variant=minbase ${include:+--include="$include"} "$suite" "$dir" "$mirror" >"$dir.log" 2>&1 ||
      { tail -n 20 "$dir.log" >&2; echo "debootstrap of $suite into $dir failed" >&2; return 1; }
    rm -f "$dir.log"
    if [ "$suite" = sid ] || [ "$suite" = unstable ]; then
      echo 'Acquire::Check-Valid-Until "false";' >"$dir/etc/apt/apt.conf.d/50nibhex-valid-until"
    else
      security=${mirror%/debian}/debian-security
      [ "$security" != "$mirror/debian-security" ] || security=http://deb.debian.org/debian-security
      printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
        "$mirror" "$suite" "$mirror" "$suite" "$security" "$suite" >"$dir/etc/apt/sources.list"
    fi
  fi
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

root_mount() {
  local dir=$1
  mountpoint -q "$dir/proc" || mount -t proc proc "$dir/proc"
  mountpoint -q "$dir/sys" || { mount --rbind /sys "$dir/sys" && mount --make-rslave "$dir/sys"; }
  mountpoint -q "$dir/dev" || { mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev"; }
  mountpoint -q "$dir/dev/shm" || mount -t tmpfs tmpfs "$dir/dev/shm"
}

# Unmounts what root_mount mounted; a folder with nothing mounted in it any
# more may then be removed (rm -rf --one-file-system never follows a mount).
root_umount() {
  local dir=$1 m
  for m in dev/shm dev sys proc; do
    if mountpoint -q "$dir/$m"; then umount -R -l "$dir/$m"; fi
  done
  ! findmnt -rn -o TARGET | grep -q "^$dir/"
}

root_run() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
