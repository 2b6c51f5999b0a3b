#!/usr/bin/env bash
# The mutation gate: applies each mutant of tests/mutants.txt, one at a time, to a copy of the
# tree, rebuilds that copy incrementally (sanitizer build, so memory errors count) and runs the
# tests. A mutant is killed when a test fails; a survivor is a fault no test would notice.
#   tests/mutants.sh [REGEX]   only the mutants whose line matches REGEX
# Results go to build-mutants/results.txt, one line per mutant, to compare two runs.
set -uo pipefail
exec </dev/null
root=$(cd "$(dirname "$0")/.." && pwd)
work=${MUTANTS_DIR:-$root/build-mutants}
tree=$work/tree
pristine=$work/pristine  # the tree as it was when the run began; edits meanwhile stay out
filter=${1:-}
rm -rf "$pristine" "$tree" && mkdir -p "$tree" "$pristine"  # no file of an older tree lingers
(cd "$root" && git ls-files -co --exclude-standard -z | tar -cf - --null -T -) | tar -xf - -C "$pristine"
# Only changed files are copied, with a fresh time: a kept time older than an object built
# from another version would leave that object in place.
(cd "$tree" && find . -type f) | while IFS= read -r f; do [ -e "$pristine/$f" ] || rm "$tree/$f"; done
(cd "$pristine" && find . -type f) | while IFS= read -r f; do
  cmp -s "$pristine/$f" "$tree/$f" || { mkdir -p "$(dirname "$tree/$f")" && cp "$pristine/$f" "$tree/$f"; }
done
gen=$(command -v ninja >/dev/null && echo "-G Ninja")
cmake -S "$tree" -B "$work/build" $gen -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON >/dev/null || exit 2
cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 || { echo "unmutated tree does not build"; exit 2; }
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1

# Replaces the one occurrence of ORIG by REPL in FILE ("\n" stands for a line break);
# fails when ORIG does not occur exactly once, so a stale mutant is reported, never skipped.
mutate() {
  ORIG=$2 REPL=$3 perl -0777 -i -pe '
    BEGIN { ($o, $r) = map { s/\\n/\n/g; $_ } ($ENV{ORIG}, $ENV{REPL}); }
    $n = () = /\Q$o\E/g; die "found $n times\n" if $n != 1; s/\Q$o\E/$r/' "$1"
}

killed=0 total=0
: >"$work/results.txt"
while IFS= read -r line <&3; do
  [[ -z "$line" || "$line" == \#* ]] && continue
  # Fields by hand: read would merge the two tabs around an empty replacement.
  file=${line%%$'\t'*} rest=${line#*$'\t'}
  orig=${rest%%$'\t'*} rest=${rest#*$'\t'}
  repl=${rest%%$'\t'*} test=${rest#*$'\t'}
  [[ -n "$filter" && ! "$file|$orig|$repl|$test" =~ $filter ]] && continue
  total=$((total + 1))
  cp "$pristine/$file" "$tree/$file"
  if ! mutate "$tree/$file" "$orig" "$repl" 2>"$work/mutate.log"; then
    verdict="STALE ($(cat "$work/mutate.log"))"
  elif ! cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1; then
    verdict="NO-BUILD"
  elif ! (cd "$work/build" && ctest -R "$test" --timeout 60 >/dev/null 2>&1); then
    verdict="killed"
  elif (cd "$work/build" && ctest -j "$(nproc)" --timeout 60 >"$work/ctest.log" 2>&1); then
    verdict="SURVIVED"
  else
    verdict="killed (not by $test: $(grep -m1 -o '[^ ]* (Failed)\|[^ ]* (Subprocess.*)' "$work/ctest.log"))"
  fi
  [[ "$verdict" == killed* ]] && killed=$((killed + 1))
  cp "$pristine/$file" "$tree/$file"
  printf '%-9s %s: %s -> %s\n' "${verdict%% *}" "$file" "$orig" "$repl" | tee -a "$work/results.txt"
  [[ "$verdict" == *" "* ]] && echo "          ${verdict#* }"
done 3<"$pristine/tests/mutants.txt"
echo "killed $killed of $total mutants" | tee -a "$work/results.txt"
[ "$killed" -eq "$total" ]
