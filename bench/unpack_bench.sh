#!/usr/bin/env bash
# unpack_bench.sh CORPUS_DIR: links CORPUS_DIR/freedoom.ls (compressed, name blocks), then
# times `qorUnpack test` at -j 1 and -j JOBS, and `qorUnpack extract` at -j JOBS against
# `tar -xf` of the same files, and checks that the extracted response file relinks the archive
# byte for byte. Median of RUNS wall-clock runs (default 5); every extraction goes into a fresh
# directory. Targets: test at -j JOBS (default 2) >= 1.8 times as fast as at -j 1; extract
# (verified: every compressed body recompressed to prove the relink exact) at -j JOBS <= 1.5
# times tar -xf. Extract --no-verify is timed too. Last, the peak memory (/usr/bin/time -v) of
# extracting a 98 KB archive whose one entry expands to 2 GiB of zero bytes.
. "$(dirname "$0")/common.sh"
jobs=${JOBS:-2}

bench_build qorLink qorUnpack
(cd "$corpus" && "$build/qorLink" freedoom.ls -o "$work/freedoom.LB")

# Wall-clock seconds of one run; "{}" in the command becomes a fresh directory. The
# directories stay until the end: deleting thousands of files slows the file system's next
# creations and would blur the figures.
timed() {
  local out start end
  out=$(mktemp -d -p "$work")
  start=$(date +%s.%N)
  "${@//\{\}/$out}" >/dev/null || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  calc "$end - $start"
}

expanded=$("$build/qorUnpack" test "$work/freedoom.LB" | sed 's/.* entries, \([0-9]*\) bytes expanded.*/\1/')
"$build/qorUnpack" extract "$work/freedoom.LB" -C "$work/x" >/dev/null
(cd "$work/x" && "$build/qorLink" freedoom.ls -o freedoom.LB >/dev/null)
cmp -s "$work/freedoom.LB" "$work/x/freedoom.LB" && roundtrip=identical || roundtrip=DIFFERENT
(cd "$work/x" && rm freedoom.ls freedoom.LB && tar -cf "$work/files.tar" .)

# Interleaved, so that every command meets the same state of the machine and file system.
serials=() tests=() tars=() extracts=() fasts=()
for _ in $(seq "$runs"); do
  serials+=("$(timed "$build/qorUnpack" test "$work/freedoom.LB" -j 1)")
  tests+=("$(timed "$build/qorUnpack" test "$work/freedoom.LB" -j "$jobs")")
  tars+=("$(timed tar -xf "$work/files.tar" -C {})")
  extracts+=("$(timed "$build/qorUnpack" extract "$work/freedoom.LB" -C {} -j "$jobs")")
  fasts+=("$(timed "$build/qorUnpack" extract --no-verify "$work/freedoom.LB" -C {} -j "$jobs")")
done
serial_s=$(median "${serials[@]}") test_s=$(median "${tests[@]}") tar_s=$(median "${tars[@]}")
extract_s=$(median "${extracts[@]}") fast_s=$(median "${fasts[@]}")

verdict() { if [ "$(calc "$1")" = 1 ]; then echo met; else echo MISSED; fi; }
echo "archive: $(stat -c %s "$work/freedoom.LB") bytes, $expanded bytes expanded; relinked: $roundtrip"
printf 'test -j 1:   %.3f s, %.0f MB/s expanded\n' "$serial_s" "$(calc "$expanded / $serial_s / 1e6")"
printf 'test -j %s:   %.3f s, %.0f MB/s expanded; speed-up %.2f (target >= 1.8: %s)\n' "$jobs" \
  "$test_s" "$(calc "$expanded / $test_s / 1e6")" "$(calc "$serial_s / $test_s")" \
  "$(verdict "$serial_s >= 1.8 * $test_s")"
ratio() {
  printf '%-28s %.3f s; tar -xf %.3f s; ratio %.2f (target <= 1.5: %s)\n' "$1" "$2" "$tar_s" \
    "$(calc "$2 / $tar_s")" "$(verdict "$2 <= 1.5 * $tar_s")"
}
ratio "extract -j $jobs:" "$extract_s"
ratio "extract --no-verify -j $jobs:" "$fast_s"

# 32767 zero runs of 65535 bytes: realSize 2147385345, as close to 2 GiB as a stream allows.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
zero_runs=32767
file_size=$((16 + 3 * zero_runs + 1))
{
  printf '\x01\x01\x00\x00'; le32 "$file_size"; printf 'DAT\x00'; le32 $((65535 * zero_runs))
  for _ in $(seq "$zero_runs"); do printf '\x20\xff\xff'; done
  printf '\xff'
  head -c $(((64 - file_size % 64) % 64)) /dev/zero
  printf '\xff\x00\x00\x00\x10\x00\x00\x00END0\x00\x00\x00\x00'; head -c 48 /dev/zero
} >"$work/zeros.LB"
for j in 1 "$jobs"; do
  /usr/bin/time -v "$build/qorUnpack" extract "$work/zeros.LB" -C "$work/zeros$j" -j "$j" \
    2>"$work/time.txt" >/dev/null
  printf 'extract -j %s of %s bytes expanding to 2 GiB: peak %s KB resident, %s wall\n' "$j" \
    "$(stat -c %s "$work/zeros.LB")" \
    "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")" \
    "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"
  rm -rf "$work/zeros$j"
done
