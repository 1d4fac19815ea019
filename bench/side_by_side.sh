#!/usr/bin/env bash
# Side by side with keepassxc-cli on equivalent records: open + list, search
# and export at 10,000 and 100,000 entries (title, user, password, address and
# notes in 20 groups; every record encrypted on both sides). Runs the two
# programs in turns, three rounds, keeps each side's best wall time and its
# peak memory, and prints the ratios (theirs / ours for time, ours / theirs
# for memory).
#
# keepassxc-cli is only a benchmark peer: nothing in the program or the tests
# needs it. It is installed from the Debian packages when --install is given.
#
#   bench/side_by_side.sh [--install] [--build DIR] [ENTRIES...]
# DIR holds a build with -DQV_BUILD_BENCH=ON (default: build/bench, made here
# in the default build type when missing). ENTRIES default to 10000 100000.
set -euo pipefail
export LC_ALL=C # a point in EPOCHREALTIME and awk's numbers

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/bench"
install=0
sizes=()
while [ $# -gt 0 ]; do
    case "$1" in
    --install) install=1 ;;
    --build)
        build="$2"
        shift
        ;;
    *) sizes+=("$1") ;;
    esac
    shift
done
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)

if ! command -v keepassxc-cli >/dev/null; then
    if [ "$install" = 1 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq keepassxc >/dev/null
    else
        echo "keepassxc-cli is not installed; run with --install to install it from the Debian packages" >&2
        exit 2
    fi
fi
if [ ! -x "$build/bench/bench_peer" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DQV_BUILD_APP=OFF -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" --target bench_peer >/dev/null
fi
peer="$build/bench/bench_peer"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
password="side-by-side password"

# Runs the command line $1 (words quoted as the callers write them) with the
# password on standard input, with no shell between; prints "seconds
# peak-KiB": the wall time to the millisecond (GNU time's own is cut to
# hundredths) and the program's peak memory.
measure() {
    local -a cmd
    eval "cmd=($1)"
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "${cmd[@]}" <<<"$password" >"$work/out" 2>"$work/err" ||
        { echo "failed: $1" >&2; cat "$work/err" >&2; exit 1; }
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b - a}') $(cat "$work/time")"
}

# Best of three interleaved rounds of ours ($1) and theirs ($2), as
# "ours-s ours-KiB theirs-s theirs-KiB".
compare() {
    local ours="$1" theirs="$2" bo=1e9 bt=1e9 mo=0 mt=0 t m
    for round in 1 2 3; do
        read -r t m < <(measure "$ours")
        bo=$(awk -v a="$bo" -v b="$t" 'BEGIN{print (b<a)?b:a}')
        [ "$m" -gt "$mo" ] && mo=$m
        read -r t m < <(measure "$theirs")
        bt=$(awk -v a="$bt" -v b="$t" 'BEGIN{print (b<a)?b:a}')
        [ "$m" -gt "$mt" ] && mt=$m
    done
    echo "$bo $mo $bt $mt"
}

printf "%-9s %-13s %9s %9s %9s | %9s %9s %9s\n" entries operation "ours s" "theirs s" "time x" \
    "ours MiB" "theirs MiB" "memory"
for n in "${sizes[@]}"; do
    dir="$work/$n"
    mkdir -p "$dir"
    "$peer" make "$dir" "$n" <<<"$password" >/dev/null
    # The peer's own default key derivation, as its users have it.
    printf '%s\n%s\n' "$password" "$password" | keepassxc-cli import -q -p "$dir/peer.xml" "$dir/peer.kdbx" >/dev/null 2>&1
    for op in list search export; do
        case $op in
        list)
            ours="'$peer' list '$dir/ours.arch'"
            theirs="keepassxc-cli ls -q -R -f '$dir/peer.kdbx'"
            ;;
        search)
            ours="'$peer' search '$dir/ours.arch' 'forum'"
            theirs="keepassxc-cli search -q '$dir/peer.kdbx' 'forum'"
            ;;
        export)
            ours="'$peer' export '$dir/ours.arch'"
            theirs="keepassxc-cli export -q -f xml '$dir/peer.kdbx'"
            ;;
        esac
        read -r to mo tt mt < <(compare "$ours" "$theirs")
        awk -v n="$n" -v op="$op" -v to="$to" -v mo="$mo" -v tt="$tt" -v mt="$mt" 'BEGIN{
            printf "%-9s %-13s %9.3f %9.3f %8.2fx | %9.1f %9.1f %8.2fx\n", n, (op=="list")?"open + list":op,
                to, tt, (to>0)?tt/to:0, mo/1024, mt/1024, (mt>0)?mo/mt:0 }'
    done
done
echo "time x: theirs / ours (goal at least 10); memory: ours / theirs (goal at most 0.2)"
