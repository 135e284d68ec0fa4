#!/usr/bin/env bash
# Runs benchmark programs several times each, one process per run and the programs taking
# turns, and prints the median of every ratio each program prints ("<what>: <ratio>"), with
# its range, the machine's load during the runs and the commit that was built.
#
# Usage: bench/run-medians.sh [-n RUNS] [-b BUILD_DIR] [-a "ARGS"] PROGRAM... | --all
#   PROGRAM   a program of BUILD_DIR/bench, optionally with its own arguments in one word,
#             e.g. json_bench "devicemodifier_bench --large"
#   --all     every program in BUILD_DIR/bench
#   -n RUNS   runs per program (default 5)
#   -b DIR    the build folder (default build/default of this checkout)
#   -a ARGS   arguments given to every program, e.g. -a "--benchmark_repetitions=3"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
build="$root/build/default"
common=""
all=false
usage() { sed -n '6,13s/^# \{0,1\}//p' "$0"; exit 2; }
words=()
for word in "$@"; do
    [[ $word == --all ]] && word=-A
    words+=("$word")
done
set -- "${words[@]}"
while getopts "n:b:a:Ah" option; do
    case $option in
        A) all=true ;;
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        a) common=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage

programs=()
if $all; then
    for path in "$build"/bench/*_bench; do
        [[ -x $path ]] && programs+=("$(basename "$path")")
    done
else
    programs=("$@")
fi
((${#programs[@]})) || usage
for entry in "${programs[@]}"; do
    read -r name _ <<<"$entry"
    [[ -x $build/bench/$name ]] || { echo "not built: $build/bench/$name" >&2; exit 2; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [[ $commit != unknown && -n $(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null) ]]; then
    commit="$commit with uncommitted changes"
fi

# Interleaved, so that a slow spell of the machine falls on every program alike.
for ((run = 1; run <= runs; run++)); do
    for i in "${!programs[@]}"; do
        read -r name args <<<"${programs[$i]}"
        cut -d' ' -f1 /proc/loadavg >>"$out/load"
        echo "run $run/$runs: ${programs[$i]}" >&2
        status=0
        # shellcheck disable=SC2086 # the arguments are words on purpose
        QT_QPA_PLATFORM=offscreen "$build/bench/$name" $args $common >"$out/$i.$run.out" 2>"$out/$i.$run.err" || status=$?
        if ((status)); then
            echo "  failed (exit $status); its last lines:" >&2
            tail -n 5 "$out/$i.$run.err" "$out/$i.$run.out" >&2
        fi
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit; m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3g %.3g %.3g\n", m, v[1], v[NR] }'; }
read -r load low high < <(median <"$out/load")
echo "At $commit, $(nproc) cores, load $low-$high (median $load) during the runs, $runs runs each:"

# What a program prints after its table, over its runs: each "<what>: <ratio>" line as the
# median ratio with its range; any other line with numbers with each number's median.
# shellcheck disable=SC2016 # an awk program
summary='
function fmt(v) { return v >= 100 ? sprintf("%.0f", v) : sprintf("%.3g", v) }
function sorted(list, n,    i, j, t) {
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
}
function middle(list, n) { sorted(list, n); return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2 }
FNR == 1 { files[++nfiles] = FILENAME }
{
    gsub(/\033\[[0-9;]*m/, "")
    text[FILENAME, FNR] = $0
    size[FILENAME] = FNR
    if ($0 ~ /^BM_/) table[FILENAME] = FNR
}
END {
    for (f = 1; f <= nfiles; f++) {
        name = files[f]
        for (k = table[name] + 1; k <= size[name]; k++) {
            line = text[name, k]
            if (match(line, /: [0-9]+(\.[0-9]+)?([^0-9.]|$)/)) {
                what = substr(line, 1, RSTART - 1)
                value = substr(line, RSTART + 2); sub(/[^0-9.].*/, "", value)
                if (!(("r" SUBSEP what) in seen)) { seen["r" SUBSEP what] = 1; order[++norder] = "r" SUBSEP what }
                ratios[what, ++nratios[what]] = value + 0
            } else if (line ~ /[0-9]/) {
                form = line; gsub(/[0-9]+(\.[0-9]+)?/, "#", form)
                if (!(("n" SUBSEP form) in seen)) { seen["n" SUBSEP form] = 1; order[++norder] = "n" SUBSEP form }
                count = ++nforms[form]
                for (at = 1; match(line, /[0-9]+(\.[0-9]+)?/); at++) {
                    numbers[form, at, count] = substr(line, RSTART, RLENGTH)
                    line = substr(line, RSTART + RLENGTH)
                }
                places[form] = at - 1
            }
        }
    }
    for (o = 1; o <= norder; o++) {
        split(order[o], part, SUBSEP)
        if (part[1] == "r") {
            n = nratios[part[2]]
            for (i = 1; i <= n; i++) list[i] = ratios[part[2], i]
            m = middle(list, n)
            printf "  %s: %s (%s-%s, %d run%s)\n", part[2], fmt(m), fmt(list[1]), fmt(list[n]), n, n == 1 ? "" : "s"
        } else {
            form = part[2]; n = nforms[form]; out = ""; rest = form
            for (at = 1; at <= places[form]; at++) {
                same = 1
                for (i = 1; i <= n; i++) { list[i] = numbers[form, at, i] + 0; same = same && numbers[form, at, i] == numbers[form, at, 1] }
                p = index(rest, "#")
                out = out substr(rest, 1, p - 1) (same ? numbers[form, at, 1] : fmt(middle(list, n))); rest = substr(rest, p + 1)
            }
            printf "  %s%s%s\n", out, rest, (n > 1 ? sprintf(" (medians of %d runs)", n) : "")
        }
    }
}'
for i in "${!programs[@]}"; do
    echo "${programs[$i]}"
    files=()
    for ((run = 1; run <= runs; run++)); do
        files+=("$out/$i.$run.out")
    done
    awk "$summary" "${files[@]}"
done
