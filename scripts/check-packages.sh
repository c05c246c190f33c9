#!/usr/bin/env bash
# Fails when the build or the built programs used a file from a Debian package that a fresh machine would
# not have: every package owning a header the compiler read (Ninja's dependency log), a CMake package file
# or library the configure step found (CMakeCache.txt), or a shared library an executable in build/bin
# loads (ldd) must be installed by scripts/setup.sh, pulled in by one of its packages through
# Depends/Pre-Depends, or be part of every Debian system (Essential, Priority required).
# A package reached only through Recommends is exactly what a development machine has and a fresh one
# lacks, so it counts as missing.
# Usage: scripts/check-packages.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/build.ninja" ] || { echo "check-packages: no build in $build/" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The packages setup.sh names, read from its own list so the two never disagree.
mapfile -t wanted < <(sed -n '/^PACKAGES=(/,/^)/p' scripts/setup.sh | sed '1d;$d' | tr -s ' \t' '\n' | sed '/^$/d')
((${#wanted[@]})) || { echo "check-packages: no PACKAGES list found in scripts/setup.sh" >&2; exit 2; }

# What a fresh machine has: the base system and the install closure of those packages. Recommends,
# Suggests and the like are left out; alternatives and virtual packages are followed to what is
# installed here.
mapfile -t base < <(dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" { print $1 }')
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${wanted[@]}" "${base[@]}" 2>/dev/null |
    grep -v '^ ' | tr -d '<>' | sed 's/:.*//' | sort -u >"$work/allowed"

# Every file the build and the programs used, as absolute paths outside the tree.
{
    ninja -C "$build" -t deps 2>/dev/null | awk '/^    \// { print $1 }'
    # Package configuration folders (Qt6Widgets_DIR and the like); libraries that were only found, not
    # linked (FindOpenGL's GLU), are left to ldd below.
    sed -n 's/^[A-Za-z0-9_.+-]*_DIR:PATH=\(\/.*\)$/\1/p' "$build/CMakeCache.txt" |
        while read -r path; do [ -d "$path" ] && find "$path" -maxdepth 1 -name '*.cmake'; done
    find "$build/bin" -type f -perm -u+x | while read -r program; do
        if [ "$(head -c4 "$program" | tail -c3)" = ELF ]; then
            ldd "$program" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
        fi
    done
} | grep -v -e "^$(pwd)/" -e '^/tmp/' | sort -u >"$work/used"

# Owner of each file, as dpkg records it. Merged /usr and symlinked library names mean a path can be
# recorded under another spelling, so each file is tried as given, resolved, and with /usr added or
# dropped.
xargs -d '\n' realpath -m -- <"$work/used" >"$work/resolved"
paste "$work/used" "$work/used" >"$work/pairs"
paste "$work/used" "$work/resolved" >>"$work/pairs"
awk -F'\t' '{ print; other = $2; if (sub(/^\/usr\//, "/", other)) print $1 "\t" other; else print $1 "\t/usr" $2 }' \
    "$work/pairs" | sort -u >"$work/candidates"

awk -F'\t' '
    FILENAME == ARGV[1] { spelled[$2] = spelled[$2] SUBSEP $1; next }
    ($0 in spelled) {
        package = FILENAME; sub(/.*\//, "", package); sub(/\.list$/, "", package); sub(/:.*/, "", package)
        n = split(spelled[$0], originals, SUBSEP)
        for (i = 2; i <= n; i++) print originals[i] "\t" package
    }' "$work/candidates" /var/lib/dpkg/info/*.list | sort -u >"$work/owners"

offenders=$(awk -F'\t' 'FILENAME == ARGV[1] { allowed[$1] = 1; next } !($2 in allowed)' \
    "$work/allowed" "$work/owners")
used=$(wc -l <"$work/used")
owned=$(cut -f1 "$work/owners" | sort -u | wc -l)
if [ -n "$offenders" ]; then
    echo "check-packages: files used from packages that scripts/setup.sh does not install; add to its PACKAGES:"
    printf '%s\n' "$offenders" | awk -F'\t' '
        !($2 in count) { order[++n] = $2; example[$2] = $1 }
        { count[$2]++ }
        END { for (i = 1; i <= n; i++) printf "  %-28s %4d file(s), e.g. %s\n", order[i], count[order[i]], example[order[i]] }'
    exit 1
fi
echo "check-packages: $used files used, $owned of them from Debian packages, every one installed by setup.sh"
