# Stage timing for scripts/build and scripts/test (sourced by both).
#   stage NAME COMMAND...  runs COMMAND under a "== NAME" heading and, when TESK_STAGE_TIMES names
#                          a file, adds "NAME<TAB>SECONDS<TAB>STATUS" to it.
#   print_stage_times [SECONDS]
#                          prints that file as a table, with SECONDS (else the stages' sum) as
#                          the total.

stage() {
  local name=$1
  shift
  echo "== $name"
  local start status errexit=$-
  start=$(date +%s.%N)
  # In a subshell with -e on, so a shell function given as COMMAND stops at its first failure
  # (it would not under `||`).
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  [[ $errexit != *e* ]] || set -e
  local elapsed
  elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  echo "-- $name: ${elapsed} s$([ "$status" -eq 0 ] || echo " (failed)")"
  if [ -n "${TESK_STAGE_TIMES:-}" ]; then
    printf '%s\t%s\t%s\n' "$name" "$elapsed" "$status" >>"$TESK_STAGE_TIMES"
  fi
  return "$status"
}

print_stage_times() {
  [ -s "${TESK_STAGE_TIMES:-}" ] || return 0
  echo "== Stage times (wall clock)"
  awk -F '\t' -v wall="${1:-}" '
    function clock(s) { return sprintf("%d:%04.1f", int(s / 60), s - 60 * int(s / 60)) }
    { sum += $2; printf "  %-22s %9s%s\n", $1, clock($2), ($3 == 0 ? "" : "  (failed)") }
    END { printf "  %-22s %9s\n", "total", clock(wall == "" ? sum : wall) }' "$TESK_STAGE_TIMES"
}
