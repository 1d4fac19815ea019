#!/usr/bin/env bash
# Side by side with keepassxc-cli on equivalent records: open + list, search
# and export at 10,000 and 100,000 entries, every record encrypted on both
# sides, on two sets of records:
#   short  title, user, password, address and a one-line note, about 150
#          characters per entry, in 20 groups;
#   rich   like a real user's: title, user name, password, address, a
#          multi-line note of a few hundred characters and two protected
#          fields, about 390 characters per entry, in 200 groups.
# Each operation runs the two programs in turns for several rounds and
# prints the median wall time, the median processor time (user + system)
# and the median peak memory of each side, with the ratios (theirs / ours for
# time, ours / theirs for memory). Every figure is taken twice: free to use
# every core, and pinned to two cores (taskset), where threads cannot hide
# the work. The load average is printed before and after.
#
# keepassxc-cli is only a benchmark peer: nothing in the program or the tests
# needs it. It is installed from the Debian packages when --install is given.
#
#   bench/side_by_side.sh [--install] [--build DIR] [--rounds N] [--records SETS]
#                         [--modes MODES] [--cpus LIST] [ENTRIES...]
# DIR holds a build with -DQV_BUILD_BENCH=ON (default: build/bench, made here
# in the default build type when missing). N rounds (default 5); SETS "short",
# "rich" or "short rich" (the default); MODES "free", "pinned" or "free
# pinned" (the default); LIST the two cores of the pinned mode (default 0,1).
# ENTRIES default to 10000 100000.
set -euo pipefail
export LC_ALL=C # a point in EPOCHREALTIME and awk's numbers

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/bench"
install=0
rounds=5
sets="short rich"
modes="free pinned"
cpus="0,1"
sizes=()
while [ $# -gt 0 ]; do
    case "$1" in
    --install) install=1 ;;
    --build)
        build="$2"
        shift
        ;;
    --rounds)
        rounds="$2"
        shift
        ;;
    --records)
        sets="$2"
        shift
        ;;
    --modes)
        modes="$2"
        shift
        ;;
    --cpus)
        cpus="$2"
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
# password on standard input, with no shell between, under the prefix $2
# (empty, or taskset); prints "seconds cpu-seconds peak-KiB": the wall time
# to the millisecond (GNU time's own is cut to hundredths), user + system
# time and the program's peak memory.
measure() {
    local -a cmd prefix
    eval "cmd=($1)"
    eval "prefix=($2)"
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$work/time" "${prefix[@]}" "${cmd[@]}" <<<"$password" >"$work/out" 2>"$work/err" ||
        { echo "failed: $1" >&2; cat "$work/err" >&2; exit 1; }
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" '{printf "%.3f %.2f %d\n", b - a, $1 + $2, $3}' "$work/time"
}

# The median of the numbers on standard input.
median() {
    sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# $rounds interleaved rounds of ours ($1) and theirs ($2) under the prefix
# $3, as the medians "ours-s ours-cpu ours-KiB theirs-s theirs-cpu theirs-KiB".
compare() {
    local ours="$1" theirs="$2" prefix="$3"
    : >"$work/ours"
    : >"$work/theirs"
    for ((round = 0; round < rounds; ++round)); do
        measure "$ours" "$prefix" >>"$work/ours"
        measure "$theirs" "$prefix" >>"$work/theirs"
    done
    local side column
    for side in ours theirs; do
        for column in 1 2 3; do
            printf '%s ' "$(awk -v c="$column" '{print $c}' "$work/$side" | median)"
        done
    done
    echo
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds, medians"
printf "%-6s %-6s %-8s %-12s %8s %8s %7s | %7s %7s %7s | %8s %8s %7s\n" records mode entries operation \
    "ours s" "theirs s" "time x" "ours cpu" "theirs" "cpu x" "ours MiB" "theirs" "memory"
for set in $sets; do
    for n in "${sizes[@]}"; do
        dir="$work/$set-$n"
        mkdir -p "$dir"
        "$peer" make "$dir" "$n" "$set" <<<"$password" >/dev/null
        # The peer's own default key derivation, as its users have it.
        printf '%s\n%s\n' "$password" "$password" |
            keepassxc-cli import -q -p "$dir/peer.xml" "$dir/peer.kdbx" >/dev/null 2>&1
        for mode in $modes; do
            prefix=""
            [ "$mode" = pinned ] && prefix="taskset -c $cpus"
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
                read -r to co mo tt ct mt < <(compare "$ours" "$theirs" "$prefix")
                awk -v set="$set" -v mode="$mode" -v n="$n" -v op="$op" -v to="$to" -v co="$co" -v mo="$mo" \
                    -v tt="$tt" -v ct="$ct" -v mt="$mt" 'BEGIN{
                    printf "%-6s %-6s %-8s %-12s %8.3f %8.3f %6.2fx | %7.2f %7.2f %6.2fx | %8.1f %8.1f %6.2fx\n",
                        set, mode, n, (op=="list")?"open + list":op, to, tt, (to>0)?tt/to:0, co, ct,
                        (co>0)?ct/co:0, mo/1024, mt/1024, (mt>0)?mo/mt:0 }'
            done
        done
        rm -rf "$dir"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "time x, cpu x: theirs / ours (goal at least 10 for time); memory: ours / theirs (goal at most 0.2)"
