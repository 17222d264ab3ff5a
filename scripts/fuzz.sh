#!/usr/bin/env bash
# Fuzzing: builds the fuzz targets with clang (libFuzzer, ASan and UBSan) in
# build-fuzz/, seeds each corpus from the schema examples and a sandbox
# session, and runs each target for SECONDS. Findings go to build-fuzz/artifacts/.
# usage: scripts/fuzz.sh SECONDS [TARGET ...]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET ...]}
shift
PACKAGES+=(clang libclang-rt-14-dev ninja-build)
install_packages
FUZZ_BUILD=${NOMENTA_FUZZ_BUILD:-$ROOT/build-fuzz}
cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOMENTA_TESTS=OFF -DNOMENTA_FUZZ=ON -DNOMENTA_SANITIZE=address,undefined >/dev/null
cmake --build "$FUZZ_BUILD"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(render poll_answer decode contact_fill domain_fills sandbox template_request limits service_limits dns_views)
seeds=$FUZZ_BUILD/seeds
rm -rf "$seeds"
"$FUZZ_BUILD/fuzz/make_seeds" "$seeds"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0
mkdir -p "$FUZZ_BUILD/artifacts"
status=0
for t in "${targets[@]}"; do
  corpus=$FUZZ_BUILD/corpus/$t
  mkdir -p "$corpus" "$seeds/$t"
  dirs=("$corpus" "$seeds/$t")
  [ -d "$ROOT/fuzz/regressions/$t" ] && dirs+=("$ROOT/fuzz/regressions/$t")
  echo "== fuzz_$t for $seconds s"
  if ! "$FUZZ_BUILD/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/artifacts/$t-" "${dirs[@]}" \
      >"$FUZZ_BUILD/fuzz_$t.log" 2>&1; then
    status=1
    echo "fuzz_$t FOUND A FAULT: see $FUZZ_BUILD/fuzz_$t.log and $FUZZ_BUILD/artifacts/"
  fi
  grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)" \
    "$FUZZ_BUILD/fuzz_$t.log" || true
  echo "corpus: $(ls "$corpus" | wc -l) files"
done
exit $status
