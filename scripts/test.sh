#!/usr/bin/env bash
# Sets up everything, builds with AddressSanitizer and UBSan, runs every test,
# then runs each fuzz target briefly over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DQV_SANITIZE=ON -DQV_BUILD_APP=ON -DQV_BUILD_TESTS=ON
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 300

# Fuzz targets: libFuzzer needs clang.
if ls fuzz/*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_BUILD_APP=OFF -DQV_BUILD_TESTS=OFF
  cmake --build build/fuzz -j "$jobs"
  # The targets write their scratch files under TMPDIR: a folder of this run's
  # own (in memory where /dev/shm allows), removed even when a target traps.
  shm=/dev/shm
  [ -d "$shm" ] && [ -w "$shm" ] || shm="${TMPDIR:-/tmp}"
  scratch=$(mktemp -d "$shm/quorvane-fuzz.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus="fuzz/corpus/$name"
    # Targets that save and reopen whole archives per run get fewer runs.
    runs=${QV_FUZZ_RUNS:-20000}
    case "$name" in
    fuzz_open_archive | fuzz_datalib_model) runs=${QV_FUZZ_RUNS:-5000} ;;
    esac
    # One fixed seed: a run that finds something finds it again on the next
    # run of the same tree (QV_FUZZ_SEED=0 lets libFuzzer pick one).
    seed=${QV_FUZZ_SEED:-1}
    mkdir -p "build/fuzz/work/$name"
    echo "== fuzzing $name"
    if [ -d "$corpus" ]; then
      TMPDIR="$scratch" "build/fuzz/fuzz/$name" -runs="$runs" -seed="$seed" -max_len=65536 "build/fuzz/work/$name" "$corpus"
    else
      TMPDIR="$scratch" "build/fuzz/fuzz/$name" -runs="$runs" -seed="$seed" -max_len=65536 "build/fuzz/work/$name"
    fi
  done
fi
echo "All tests passed."
