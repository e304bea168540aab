#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test. The last line is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${PENLORE_BUILD_DIR:-build}
JOBS=$(nproc)

# The rooms' unit tests and the fuzz corpora again, built by clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage: the same build links the fuzz targets,
# so the documented fuzz build is compiled on every run (set PENLORE_SKIP_SANITIZERS=1 to leave
# this pass out locally).
if [ "${PENLORE_SKIP_SANITIZERS:-0}" != 1 ]; then
  SAN_DIR=${BUILD_DIR}-sanitize
  SAN_ROOMS=(common editor store interchange workspace bridge host web account sync services)
  # Configured every time, so targets added since the last run are known before they are listed.
  cmake -S . -B "$SAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPENLORE_FUZZ=ON -DPENLORE_BENCH=OFF >/dev/null
  targets=()
  for room in "${SAN_ROOMS[@]}"; do
    targets+=("${room}_tests")
    for folder in "$room" "host/$room"; do
      for fuzz in "$folder"/fuzz/*_fuzz.cpp; do
        [ -f "$fuzz" ] && targets+=("$(basename "$fuzz" .cpp)")
      done
    done
  done
  # The workspace's integration tests start the development backend of the same build.
  targets+=(penlore-devserver)
  # Every fuzz target is linked, also those of rooms whose tests are not run here.
  while IFS= read -r fuzz; do targets+=("$(basename "$fuzz" .cpp)"); done \
    < <(find . -name node_modules -prune -o -path "./${BUILD_DIR}*" -prune -o -name '*_fuzz.cpp' -print)
  # Listed once into a variable: grep -q closing a pipe early would fail the pipeline.
  known=$(ninja -C "$SAN_DIR" -t targets all 2>/dev/null)
  existing=()
  for t in $(printf '%s\n' "${targets[@]}" | sort -u); do
    grep -q "^$t:" <<<"$known" && existing+=("$t")
  done
  ninja -C "$SAN_DIR" -j "$JOBS" "${existing[@]}"
  labels=$(IFS='|'; echo "^(${SAN_ROOMS[*]})\$")
  suppressions="$PWD/scripts/lsan.supp"
  (cd "$SAN_DIR" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$suppressions" \
    ctest -L "$labels" -j "$JOBS" --timeout 600 --output-on-failure | tail -n 200)
fi

cd "$BUILD_DIR"
# The whole run ends with CTest's summary line ("100% tests passed, 0 tests failed out of N").
# It includes every benchmark once with short rounds (label "bench", BENCH_SMOKE=1: see
# bench/CMakeLists.txt), so a broken benchmark fails the run; their figures gate nothing.
set +e
# A test that fails is run once more: the browser tests drive real pages under whatever load the
# machine has; a fault shows twice.
ctest --output-on-failure -j "$JOBS" --timeout 600 --repeat until-pass:2 2>&1 | tee ctest-output.log
status=${PIPESTATUS[0]}
set -e
summary=$(grep -E '^[0-9]+% tests passed' ctest-output.log | tail -n 1)
echo "${summary:-ctest printed no summary (status $status)}"
exit "$status"
