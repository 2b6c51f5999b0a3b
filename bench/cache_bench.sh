#!/usr/bin/env bash
# cache_bench.sh CORPUS_DIR: what the payload cache saves and costs. Links CORPUS_DIR/freedoom.ls
# (every lump an entry) and CORPUS_DIR/freedoom2.wad (one entry) at -j 1 without a cache, with a
# cold cache (emptied before each run: every entry a miss, all stored) and with a warm one
# (every entry a hit). Runs are interleaved; medians of RUNS runs (default 7) of wall-clock and
# CPU (user + system) seconds. The cache lives in CACHE_ROOT (default: a fresh directory in
# TMPDIR), the archives in the work directory beside it.
# Targets: warm >= 5x faster than no cache for the lumps, >= 10x for the wad; cold <= 1.1x.
default_runs=7
. "$(dirname "$0")/common.sh"
cache_root=${CACHE_ROOT:-$work}
cache=$(mktemp -d "$cache_root/cache.XXXXXX")
trap 'rm -rf "$work" "$cache"' EXIT

bench_build qorLink
link=$build/qorLink
echo freedoom2.wad > "$work/wad.ls"


# One timed run in the corpus directory: appends "wall cpu" to the file $1.
timed() {
  local out=$1 line
  shift
  line=$( { TIMEFORMAT='%3R %3U %3S'; time (cd "$corpus" && "$@" >/dev/null); } 2>&1 )
  echo "$line" | awk '{ print $1, $2 + $3 }' >> "$out"
}

# bench NAME LIST: interleaved runs of the three kinds, then one line of the table.
bench() {
  local name=$1 list=$2 kind
  rm -f "$work"/t.*
  (cd "$corpus" && "$link" -j 1 --cache "$cache" "$list" -o "$work/warm.LB" -q)  # fills it
  for _ in $(seq "$runs"); do
    timed "$work/t.none" "$link" -j 1 "$list" -o "$work/none.LB"
    rm -rf "$cache.cold"
    timed "$work/t.cold" "$link" -j 1 --cache "$cache.cold" "$list" -o "$work/cold.LB"
    timed "$work/t.warm" "$link" -j 1 --cache "$cache" "$list" -o "$work/warm.LB"
  done
  rm -rf "$cache.cold"
  cmp -s "$work/none.LB" "$work/cold.LB" && cmp -s "$work/none.LB" "$work/warm.LB" ||
    { echo "$name: the archives differ" >&2; exit 1; }
  for kind in none cold warm; do
    eval "${kind}_wall=\$(median \$(cut -d' ' -f1 < \"\$work/t.$kind\"))"
    eval "${kind}_cpu=\$(median \$(cut -d' ' -f2 < \"\$work/t.$kind\"))"
  done
  printf '%-8s %7.3f %6.3f  %7.3f %6.3f  %7.3f %6.3f  %6.1fx %6.1fx  %5.2fx %5.2fx\n' "$name" \
    "$none_wall" "$none_cpu" "$cold_wall" "$cold_cpu" "$warm_wall" "$warm_cpu" \
    "$(calc "$none_wall / $warm_wall")" "$(calc "$none_cpu / $warm_cpu")" \
    "$(calc "$cold_wall / $none_wall")" "$(calc "$cold_cpu / $none_cpu")"
}

echo "medians of $runs runs at -j 1, seconds (wall, cpu); cache in $cache_root"
printf '%-8s %14s  %14s  %14s  %14s  %12s\n' "" "no cache" "cold cache" "warm cache" \
  "warm speedup" "cold cost"
printf '%-8s %7s %6s  %7s %6s  %7s %6s  %7s %6s  %6s %5s\n' "" wall cpu wall cpu wall cpu \
  wall cpu wall cpu
bench lumps freedoom.ls
bench wad "$work/wad.ls"
echo "targets: warm speedup >= 5x (lumps), >= 10x (wad); cold cost <= 1.10x"
