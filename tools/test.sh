#!/usr/bin/env bash
# Checks the formatting, builds everything with GCC in Release with warnings as errors, then builds
# and runs every test: the ThreadSanitizer build of the threaded module code, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build of everything with the fuzz smoke runs.
# Benchmarks are built in the GCC and sanitizer builds, but not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

cd "$root"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake -S "$root" -B "$root/build/gcc" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DSUITE_BENCH=ON
cmake --build "$root/build/gcc" -j "$jobs"

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSUITE_TSAN=ON
cmake --build "$root/build/tsan" -j "$jobs"
ctest --test-dir "$root/build/tsan" -L threaded --output-on-failure -j "$jobs" --no-tests=ignore

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSUITE_SANITIZE=ON -DSUITE_FUZZ=ON -DSUITE_BENCH=ON
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"
