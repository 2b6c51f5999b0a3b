#!/usr/bin/env bash
# parallel_bench.sh CORPUS_DIR: what -j buys. Times the compressed link of the corpus (3649
# files, CORPUS_DIR/freedoom.ls) and of freedoom2.wad as one entry at -j 1 and -j 2, beside
# gzip -1, pigz -1 -p 2, zstd -1, zstd -1 -T2 and lz4 -1 on the same file; checks that the
# archives at -j 1, 2 and 7 are the same bytes, and measures the one-entry link's peak memory.
# Medians of RUNS interleaved runs (default 7), wall clock; MB/s of input (1 MB = 10^6 bytes).
# Targets: -j 2 / -j 1 >= 1.8 for both links; the one entry at -j 2 >= 2.5 x gzip -1; peak
# memory <= payload + 2 x (1 MiB chunk + 2 MB) + 16 MB.
default_runs=7
. "$(dirname "$0")/common.sh"

bench_build qorLink
link=$build/qorLink
wad=$corpus/freedoom2.wad
size=$(stat -c %s "$wad")
printf '%%comp\n%s\n' "$wad" >"$work/one.ls"

declare -A cmds=(
  [corpus-j1]="cd '$corpus' && '$link' freedoom.ls -o '$work/c1.LB' -j 1"
  [corpus-j2]="cd '$corpus' && '$link' freedoom.ls -o '$work/c2.LB' -j 2"
  [wad-j1]="'$link' '$work/one.ls' -o '$work/w1.LB' -j 1"
  [wad-j2]="'$link' '$work/one.ls' -o '$work/w2.LB' -j 2"
  [gzip-1]="gzip -1 -c '$wad' >'$work/g'"
  [pigz-1-p2]="pigz -1 -p 2 -c '$wad' >'$work/p'"
  [zstd-1]="zstd -q -1 -c '$wad' >'$work/z'"
  [zstd-1-T2]="zstd -q -1 -T2 -c '$wad' >'$work/z2'"
  [lz4-1]="lz4 -q -1 -c '$wad' >'$work/l'"
)
order=(corpus-j1 corpus-j2 wad-j1 wad-j2 gzip-1 pigz-1-p2 zstd-1 zstd-1-T2 lz4-1)

declare -A times
for _ in $(seq "$runs"); do
  for name in "${order[@]}"; do
    start=$(date +%s.%N)
    sh -c "${cmds[$name]}"
    end=$(date +%s.%N)
    times[$name]+="$(awk "BEGIN { print $end - $start }") "
  done
done
median_of() { median ${times[$1]}; }

printf '%-12s %9s %9s %8s\n' run seconds 'MB/s' ratio
for name in "${order[@]}"; do
  s=$(median_of "$name")
  case $name in
    corpus*) bytes=$(cd "$corpus" && grep -v '^[;%]' freedoom.ls | xargs stat -c %s | paste -sd+ | bc) ;;
    *) bytes=$size ;;
  esac
  out=$work/$(case $name in corpus-j1) echo c1.LB;; corpus-j2) echo c2.LB;; wad-j1) echo w1.LB;;
    wad-j2) echo w2.LB;; gzip-1) echo g;; pigz-1-p2) echo p;; zstd-1) echo z;; zstd-1-T2) echo z2;;
    lz4-1) echo l;; esac)
  awk -v n="$name" -v s="$s" -v b="$bytes" -v o="$(stat -c %s "$out")" \
    'BEGIN { printf "%-12s %9.3f %9.1f %8.3f\n", n, s, b / s / 1e6, b / o }'
done
r() { awk "BEGIN { printf \"%.2f\", $(median_of "$1") / $(median_of "$2") }"; }
echo "corpus -j 2 speed-up: $(r corpus-j1 corpus-j2)x (target >= 1.8)"
echo "one entry -j 2 speed-up: $(r wad-j1 wad-j2)x (target >= 1.8)"
echo "one entry -j 2 against gzip -1: $(r gzip-1 wad-j2)x (target >= 2.5)"

(cd "$corpus" && "$link" freedoom.ls -o "$work/c7.LB" -j 7)
cmp "$work/c1.LB" "$work/c2.LB" && cmp "$work/c1.LB" "$work/c7.LB" && echo "corpus archive at -j 1, 2, 7: identical"
cmp "$work/w1.LB" "$work/w2.LB" && echo "one-entry archive at -j 1, 2: identical"
payload=$(stat -c %s "$work/w2.LB")
for j in 1 2 4; do
  peak=$( { /usr/bin/time -f '%M' "$link" "$work/one.ls" -o "$work/m.LB" -j "$j"; } 2>&1 | tail -1)
  limit=$(( payload / 1024 + j * (1024 + 2048) + 16384 ))
  echo "one entry -j $j peak memory: $peak KB (limit $limit KB)"
done
