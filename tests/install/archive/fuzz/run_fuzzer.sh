#!/usr/bin/env bash
# Runs a libFuzzer target for a fixed time on a scratch copy of its seeds.
# Usage: run_fuzzer.sh FUZZER SEEDS DICTIONARY SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 dict=$3 seconds=$4
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$seeds"/* "$corpus"/
# A crashing input is kept in the current folder (crash-<hash>) to reproduce it.
"$fuzzer" -max_total_time="$seconds" -dict="$dict" -print_final_stats=1 "$corpus"
