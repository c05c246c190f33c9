#!/usr/bin/env bash
# Runs the README's test command on a brand-new Debian 12: builds a minimal root with debootstrap from
# the Debian mirror this machine's apt uses, clones this repository's committed state (HEAD) into it, and
# runs `bash scripts/test.sh` there as a new user's first command would. A package the development
# machine has from earlier work but setup.sh does not install shows up here as a failed configure, build
# or test.
# Needs root (debootstrap, chroot, mounts) and takes about fifteen minutes.
# Usage: sudo bash scripts/fresh-machine.sh [ROOT_DIR]   (default: a new folder under /var/tmp, removed
#        afterwards; a ROOT_DIR given is kept, for a look inside)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-machine: run as root (debootstrap and chroot need it)" >&2
    exit 2
fi
if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

keep=0
if [ $# -ge 1 ]; then
    root=$1
    keep=1
    mkdir -p "$root"
else
    root=$(mktemp -d /var/tmp/morvane-fresh.XXXXXX)
fi

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
    if [ "$keep" -eq 0 ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

# The mirror and suites come from this machine's apt configuration, so the check works wherever apt
# does and no host name is written into the repository.
mapfile -t sources < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Identifier: Packages' | sort -u | grep -E ' bookworm(-updates|-security)? ')
mirror=$(printf '%s\n' "${sources[@]}" | awk '$2 == "bookworm" { print $1; exit }')
if [ -z "$mirror" ]; then
    echo "fresh-machine: this machine's apt has no Debian 12 (bookworm) source" >&2
    exit 2
fi

started=$(date +%s)
echo "== debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"

printf '%s\n' "${sources[@]}" | awk '{ printf "deb %s %s %s\n", $1, $2, $3 }' >"$root/etc/apt/sources.list"
# Carry over how this machine's apt checks release dates: a mirror that serves a snapshot needs it.
apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' >"$root/etc/apt/apt.conf.d/99fresh-machine" || true
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mounted+=("$root/proc")
for fs in sys dev; do
    mount --rbind "/$fs" "$root/$fs"
    mount --make-rslave "$root/$fs"
    mounted+=("$root/$fs")
done

# git is what a new user has to clone with; it is not part of the project's own set-up.
chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get update -qq
chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends git ca-certificates >/dev/null
git clone -q --no-local "$repo" "$root/root/morvane"
commit=$(git -C "$root/root/morvane" rev-parse --short HEAD)

echo "== bash scripts/test.sh (inside the fresh root)"
status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    CI=true bash -c 'cd /root/morvane && bash scripts/test.sh' || status=$?

minutes=$(( ($(date +%s) - started + 59) / 60 ))
if [ "$status" -eq 0 ]; then
    echo "== fresh-machine: PASSED in about $minutes min (commit $commit)"
else
    echo "== fresh-machine: FAILED with status $status after about $minutes min (commit $commit)" >&2
fi
exit "$status"
