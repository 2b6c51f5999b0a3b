# common.sh: the set-up every corpus benchmark shares, sourced by bench/*.sh with the script's
# own arguments. It sets corpus (the CORPUS_DIR of the first argument), runs (RUNS, default
# default_runs or 5), root, build (one Release tree for all of them, BUILD overrides it) and
# work (a temporary directory removed at exit), and gives calc, median and bench_build.
set -euo pipefail

corpus=$(cd "${1:?usage: bench/$(basename "$0") CORPUS_DIR}" && pwd)
runs=${RUNS:-${default_runs:-5}}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-corpusbench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# bench_build [-DOPTION=VALUE...] TARGET...: configures the tree (options first) and builds the
# targets. No generator is named, so a tree made by another script or by make bench is reused.
bench_build() {
  local options=()
  while [ $# -gt 0 ] && [ "${1#-D}" != "$1" ]; do options+=("$1"); shift; done
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=OFF "${options[@]}" >/dev/null
  cmake --build "$build" -j 2 --target "$@" >/dev/null
}

calc() { awk "BEGIN { print ($1) }"; }

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
