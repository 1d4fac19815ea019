#!/usr/bin/env bash
# Sets up everything, builds the program in release mode and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
if [ -x build/release/App/quorvane ]; then
  # The program finds its folders (Language, Forms, Skins, Archives, Help)
  # under the folder it starts in: the repository's runtime folder.
  # A first start opens Archives/sample.arch, made by the build; Help holds
  # the user's guide, printed by the build.
  if [ ! -f runtime/Archives/sample.arch ] && [ -f build/release/runtime/Archives/sample.arch ]; then
    mkdir -p runtime/Archives
    cp build/release/runtime/Archives/sample.arch runtime/Archives/sample.arch
  fi
  # The user's guide, printed by the build.
  if [ -f build/release/runtime/Help/qvn_pc_help.pdf ]; then
    mkdir -p runtime/Help
    cp build/release/runtime/Help/qvn_pc_help.pdf runtime/Help/qvn_pc_help.pdf
  fi
  cd runtime
  exec ../build/release/App/quorvane "$@"
else
  echo "The application is not built yet; the data library was built in build/release."
fi
