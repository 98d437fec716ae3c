#!/usr/bin/env bash
# How a test program becomes ctest entries (cmake/GTestSuites.cmake), tried on
# a program whose tests PROBE_TESTS names: a test named ALONE that the program
# does not have fails, as does a program with no test and an entry whose
# filter selects none (a listing older than the program); a change of ALONE
# lists again without the program being rebuilt; a suite of disabled tests
# gets no entry.
set -uo pipefail
ctest=$1 cmake=$2 suites=$3 probe=$4 dir=$5
fails=0
check() {  # check <what> <command...>: the command must succeed
  local what=$1
  shift
  "$@" || { echo "FAILED: $what"; fails=1; }
}
# tree <alone>: the include file colvane_test writes, for the probe.
tree() {
  mkdir -p "$dir"
  cat > "$dir/CTestTestfile.cmake" <<CMAKE
set(EXE [==[$probe]==])
set(OUT [==[$dir/probe_suites.cmake]==])
set(NAME probe)
set(WORKDIR [==[$dir]==])
set(TIMEOUT 60)
set(ALONE [==[$1]==])
set(ENV "")
set(CMAKE [==[$cmake]==])
include([==[$suites]==])
CMAKE
}
entries() { "$ctest" --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort | tr '\n' ' '; }
# failing: the entries that fail, one line.
failing() {
  "$ctest" --test-dir "$dir" > "$dir/run.log" 2>&1
  sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*.*/\1/p' "$dir/run.log" | sort | tr '\n' ' '
}
equals() { [ "$1" = "$2" ] || { echo "  got      [$1]"; echo "  expected [$2]"; return 1; }; }

rm -rf "$dir"
export PROBE_TESTS="Alpha.One Alpha.Two Beta.DISABLED_Off Gamma.DISABLED_Off Gamma.Three"
tree "Alpha.Two;Alpha.Tree"
check "ALONE runs alone, a misspelt one fails, disabled tests count for no entry" \
  equals "$(entries)" "probe.Alpha probe.Alpha.Tree.NOT_FOUND probe.Alpha.Two probe.Gamma "
check "only the misspelt ALONE entry fails" equals "$(failing)" "probe.Alpha.Tree.NOT_FOUND "

tree "Alpha.One"
check "a change of ALONE lists again" equals "$(entries)" "probe.Alpha probe.Alpha.One probe.Gamma "

# The program now has other tests than the listing kept.
PROBE_TESTS="Delta.One"
check "entries that select no test fail" equals "$(failing)" "probe.Alpha probe.Alpha.One probe.Gamma "

rm -rf "$dir"
PROBE_TESTS=""
tree ""
check "a program without tests fails" equals "$(failing)" "probe.NO_TESTS "
exit $fails
