#!/bin/sh
# tools/run_fuzz.sh <build dir> [seconds] [target...]: runs each libFuzzer target of tests/fuzz
# (all five by default) for the given seconds (default 60), one after the other on one core, and
# prints each target's final figures: run time, executions per second, coverage (cov:, ft:),
# corpus size and peak memory.
#
# Each target works on a scratch corpus, <build dir>/fuzz-corpus/<target> ($FUZZ_CORPUS/<target>
# when that is set), seeded from tests/fuzz/corpus/<target> and kept between runs, so the
# repository is never filled by a run and a later run starts where the last one stopped. The Syzygy target is also seeded with the
# small tables of the shared data folder ($TARSEL_SHARED_DATA, else ../shared/data beside the
# checkout). Logs go to <build dir>/fuzz-logs/<target>.log.
#
# A crash, a leak, undefined behaviour, a broken invariant or an input that takes more than 10
# seconds fails the run after every target has had its turn; libFuzzer saves the input in
# <build dir>/fuzz-artifacts/<target>/, and the end of the log is printed. Such an input belongs
# in tests/fuzz/corpus/<target> once the fault is fixed.
set -eu
cd "$(dirname "$0")/.."
build=${1:?usage: tools/run_fuzz.sh <build dir> [seconds] [target...]}
seconds=${2:-60}
[ $# -ge 2 ] && shift 2 || shift $#
targets=${*:-fuzz_fen fuzz_book fuzz_syzygy fuzz_hash_file fuzz_uci}

shared=${TARSEL_SHARED_DATA:-}
if [ -z "$shared" ]; then
  for d in ../shared/data /work/shared/data; do
    [ -d "$d/syzygy" ] && { shared=$(cd "$d" && pwd); break; }
  done
fi
[ -n "$shared" ] && export TARSEL_SHARED_DATA="$shared"

# The longest input each target takes: a long protocol line, a book of a few thousand entries,
# the small tables, the hash file of the fuzz table (64 clusters) and its root byte.
max_len() {
  case $1 in
    fuzz_fen) echo 2048 ;;
    fuzz_book) echo 65536 ;;
    fuzz_syzygy) echo 65536 ;;
    fuzz_hash_file) echo 3073 ;;
    fuzz_uci) echo 4096 ;;
    *) echo 4096 ;;
  esac
}
dictionary() {
  case $1 in
    fuzz_hash_file) echo tests/fuzz/hash_file.dict ;;
    *) echo "tests/fuzz/${1#fuzz_}.dict" ;;
  esac
}

failed=""
for t in $targets; do
  exe="$build/tests/fuzz/$t"
  if [ ! -x "$exe" ]; then
    echo "$t: not built ($exe)" >&2
    failed="$failed $t"
    continue
  fi
  if [ "$t" = fuzz_syzygy ] && [ -z "$shared" ]; then
    echo "$t: skipped, no shared Syzygy folder (set TARSEL_SHARED_DATA)"
    continue
  fi
  corpus="${FUZZ_CORPUS:-$build/fuzz-corpus}/$t"
  artifacts="$build/fuzz-artifacts/$t"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  cp tests/fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  if [ "$t" = fuzz_syzygy ]; then
    find "$shared/syzygy" -name 'K*.rtb[wz]' -size -64k -exec cp {} "$corpus"/ \;
    chmod u+w "$corpus"/*
  fi
  # Standard output and error are closed for the engine's own lines (each input of some
  # targets prints some); libFuzzer keeps its own report channel.
  status=0
  "$exe" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
    -dict="$(dictionary "$t")" -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    >"$log" 2>&1 || status=$?
  # The last status line ("#N DONE cov: ... ft: ... corp: n/size ... exec/s: ...") and the stats.
  done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse|INITED)' "$log" | tail -n 1)
  stat() { sed -n "s/^stat::$1:[[:space:]]*//p" "$log"; }
  field() { printf "%s\n" "$done_line" | sed -n "s/.* $1: *\([^ ]*\).*/\1/p"; }
  echo "$t: ${seconds} s, $(stat average_exec_per_sec) execs/s, $(stat number_of_executed_units) runs," \
       "cov: $(field cov) ft: $(field ft), corpus $(field corp), $(stat new_units_added) new," \
       "peak rss $(stat peak_rss_mb) MB"
  if [ "$status" -ne 0 ]; then
    echo "$t: FAILED (status $status); input kept in $artifacts/, log $log" >&2
    grep -E 'ERROR|SUMMARY|runtime error|invariant broken|Test unit written|^ +#[0-9]+ ' "$log" | head -n 20 >&2
    failed="$failed $t"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzzing found faults in:$failed" >&2
  exit 1
fi
