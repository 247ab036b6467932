#!/usr/bin/env bash
# Proves the README's two commands on a freshly made Debian 12, run as a new user runs them: a
# bookworm root from debootstrap (the base system, git, sudo and ca-certificates only), a user
# with sudo, this checkout's commit cloned into the user's home, then as that user
# scripts/test.sh, which must pass, and scripts/run.sh, whose window must show the title box
# on a virtual X server within two minutes (scripts/check_run.sh). Everything else the two
# need, scripts/setup.sh installs from scripts/packages.txt, so a package missing there fails
# here. Runs as root, and installs debootstrap when it is missing.
#
# The untouched base root is kept as a tarball in the cache folder between runs; each run
# unpacks a fresh copy of it, and a missing or damaged tarball is made again. The root's
# mounts live in a mount namespace of their own and the commands in it in PID namespaces of
# their own, so that nothing of a run outlives it, however it ends. The last run's logs and
# screenshot stay in the cache folder's last/. The root shares the host's network, and with it
# the abstract sockets X servers listen on: an X client in the root asking for display :N
# reaches a host server of that number first. So no X server may run on the host beside it.
#   TRACELOG_FRESH_CACHE     the cache folder (default /var/cache/tracelog-ci)
#   TRACELOG_DEBIAN_MIRROR   the Debian archive (default: the one the host's apt uses)
#   TRACELOG_DEBIAN_SECURITY its security archive (default: the one the host's apt uses)
#   TRACELOG_FRESH_TEST_MINUTES  the longest scripts/test.sh may take there (default 40)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/.." && pwd)
suite=bookworm
user=tracelog
cache=${TRACELOG_FRESH_CACHE:-/var/cache/tracelog-ci}
base=$cache/$suite-base.tar
test_limit=${TRACELOG_FRESH_TEST_MINUTES:-40}

say() { echo "fresh-root: $*"; }
fail() {
    say "FAILED: $*"
    exit 1
}
took() { printf '%d min %d s' $((($SECONDS - $1) / 60)) $((($SECONDS - $1) % 60)); }

# The URIs of the host's apt sources, in both formats.
host_archives() {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null |
        sed -nE 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\2/p'
    cat /etc/apt/sources.list.d/*.sources 2> /dev/null |
        awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }'
}

mirror=${TRACELOG_DEBIAN_MIRROR:-$(host_archives | sed 's:/*$::' | grep -m 1 '/debian$' || true)}
security=${TRACELOG_DEBIAN_SECURITY:-$(host_archives | sed 's:/*$::' |
    grep -m 1 '/debian-security$' || true)}

# What the base root is made of: a tarball made from another recipe is made again.
recipe() {
    echo "debootstrap --variant=minbase --include=git,sudo,ca-certificates $suite $mirror"
    echo "security: ${security:-none}; sources.list with $suite, -updates and -security"
}

# Whether the cached tarball is whole and made from this recipe.
base_intact() {
    [ -f "$base" ] && [ -f "$base.sha256" ] && [ -f "$base.recipe" ] &&
        [ "$(cat "$base.recipe")" = "$(recipe)" ] &&
        (cd "$cache" && sha256sum --quiet --status -c "$base.sha256")
}

# debootstrap in a mount namespace of its own: the /proc and /sys it mounts in the new root
# go with it, even when it fails halfway.
make_base() {
    local start=$SECONDS tmp
    tmp=$(mktemp -d "$cache/base.XXXXXX")
    say "making the base root: $(recipe | head -n 1)"
    if ! unshare --mount --propagation private \
        debootstrap --variant=minbase --include=git,sudo,ca-certificates \
        "$suite" "$tmp/root" "$mirror" > "$cache/last/debootstrap.log" 2>&1; then
        tail -n 40 "$cache/last/debootstrap.log"
        rm -rf --one-file-system "$tmp"
        fail "debootstrap (log: $cache/last/debootstrap.log)"
    fi
    {
        echo "deb $mirror $suite main"
        echo "deb $mirror $suite-updates main"
        [ -n "$security" ] && echo "deb $security $suite-security main"
    } > "$tmp/root/etc/apt/sources.list"
    rm -f "$tmp/root"/var/cache/apt/archives/*.deb
    tar --numeric-owner -C "$tmp/root" -cf "$tmp/base.tar" .
    (cd "$tmp" && sha256sum base.tar | sed "s:base.tar:$(basename "$base"):") > "$tmp/base.tar.sha256"
    recipe > "$tmp/base.tar.recipe"
    mv "$tmp/base.tar.sha256" "$base.sha256"
    mv "$tmp/base.tar.recipe" "$base.recipe"
    mv "$tmp/base.tar" "$base"
    rm -rf --one-file-system "$tmp"
    say "base root made in $(took "$start")"
}

# --- Inside the run's own mount namespace: the root, its mounts and the two commands. ---

mounted=() # what in_namespace mounted in the root, to be unmounted in reverse order
in_namespace() {
    local work=$1 root=$1/root logs=$cache/last
    unmount_all() {
        local i
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
            umount "${mounted[i]}" 2> /dev/null || umount -l "${mounted[i]}" ||
                say "cannot unmount ${mounted[i]}"
        done
        mounted=()
    }
    trap unmount_all EXIT
    trap 'exit 143' TERM INT HUP
    mount_in() {
        local target=$root$1
        shift
        mount "$@" "$target"
        mounted+=("$target")
    }
    # Each command in the root in a PID namespace of its own, with its own /proc: whatever it
    # leaves running ends with it.
    in_root() { unshare --pid --fork --kill-child --mount-proc="$root/proc" chroot "$root" "$@"; }
    # as_user LIMIT COMMAND: in the clone, in a login shell of the user, ended after LIMIT.
    as_user() {
        in_root timeout --kill-after=30 "$1" /usr/sbin/runuser -l "$user" -c "cd ~/tracelog && $2"
    }

    mkdir "$root"
    tar --numeric-owner -xpf "$base" -C "$root"
    mount_in /sys -t sysfs -o ro,nosuid,nodev,noexec sysfs
    mount_in /dev --bind /dev
    mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
    mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
    mount_in /tmp -t tmpfs -o mode=1777,nosuid,nodev tmpfs
    # The network as the host has it, and what an installer writes and debootstrap does not:
    # the machine's own name (the host's, the root sharing its host name) resolves.
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    uname -n > "$root/etc/hostname"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' \
        "$(uname -n)" > "$root/etc/hosts"

    in_root useradd --create-home --shell /bin/bash "$user"
    echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" > "$root/etc/sudoers.d/$user"
    chmod 0440 "$root/etc/sudoers.d/$user"
    git clone --quiet "$checkout" "$root/home/$user/tracelog"
    in_root chown -R "$user:$user" "/home/$user/tracelog"
    say "cloned $(git -C "$checkout" log -1 --format='%h %s') for user $user"

    # Runs a command as the user, its output shown and logged; a failure ends the run with
    # the command, its last lines and any line naming something missing.
    step() {
        local label=$1 log=$logs/$2 start=$SECONDS status=0
        say "running $label as user $user"
        as_user "$3" "$4" < /dev/null 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
        if [ "$status" -ne 0 ]; then
            [ "$status" -eq 124 ] && say "$label did not end within $3"
            say "FAILED: $label (as user $user, exit $status, after $(took "$start")) — last 40 lines:"
            tail -n 40 "$log"
            local missing
            missing=$(grep -v '^debconf:' "$log" |
                grep -E 'is not available|command not found|: not found|No such file or directory|Could NOT find|Unable to locate package|error while loading shared libraries|is not installed' |
                awk '!seen[$0]++' | head -n 10 || true)
            if [ -n "$missing" ]; then
                say "lines of the log that name something missing:"
                sed 's/^/    /' <<< "$missing"
            fi
            fail "$label (as user $user) — full log: $log"
        fi
        say "$label passed in $(took "$start")"
    }
    step scripts/test.sh test.log "${test_limit}m" "scripts/test.sh"
    step scripts/run.sh run.log 5m "scripts/check_run.sh 120 /tmp/check-run"
    cp "$root/tmp/check-run/shot.png" "$logs/title-box.png" 2> /dev/null || true
}

if [ "${1:-}" = --in-namespace ]; then
    in_namespace "$2"
    exit 0
fi

# --- On the host. ---

[ "$(id -u)" -eq 0 ] || fail "must run as root: it makes a root with debootstrap and mounts in it"
[ -n "$mirror" ] || fail "no Debian archive in the host's apt sources; name one in TRACELOG_DEBIAN_MIRROR"
started=$SECONDS
mkdir -p "$cache/last"
exec 9> "$cache/lock"
if ! flock -n 9; then
    say "waiting for the other run that holds $cache/lock"
    flock 9
fi
if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
    say "note: the checkout has uncommitted changes; the root gets its last commit only"
fi

if ! command -v debootstrap > /dev/null; then
    say "installing debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap > /dev/null
fi
if base_intact; then
    say "using the cached base root $base"
else
    [ -f "$base" ] && say "the cached base root is damaged or from another recipe"
    rm -f "$base" "$base.sha256" "$base.recipe"
    make_base
fi

work=$(mktemp -d "$cache/run.XXXXXX")
remove_work() {
    if findmnt -rn -o TARGET | grep -q "^$work"; then
        say "left $work: something is still mounted there"
    else
        rm -rf --one-file-system "$work"
    fi
}
trap remove_work EXIT
trap 'exit 143' TERM INT HUP
rm -f "$cache/last"/{test,run}.log "$cache/last/title-box.png"
unshare --mount --propagation private "$here/fresh_root.sh" --in-namespace "$work"
say "passed in $(took "$started"): scripts/test.sh and scripts/run.sh on a fresh Debian 12 ($suite)"
