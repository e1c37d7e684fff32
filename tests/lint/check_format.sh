#!/bin/sh
# Every C++ file of the tree (core, graphics, programs, tests, bench) formatted as .clang-format
# says: prints clang-format's complaints and exits 1 when a file differs, 0 when none does.
# `clang-format -i FILE` puts a file right.
set -eu
cd "$(dirname "$0")/../.."
find core graphics programs tests bench -type f \( -name '*.h' -o -name '*.cpp' \) \
  -not -path 'tests/fuzz/corpus/*' | sort | xargs clang-format --dry-run --Werror || exit 1
