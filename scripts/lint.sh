#!/bin/sh
# make lint: clang-tidy (checks in .clang-tidy) over every file the build
# compiles, then cppcheck over the same files and the ones only tools build.
# Prints the findings and fails on any; prints one line when clean.
# Usage: scripts/lint.sh <build dir with compile_commands.json> [jobs]
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
jobs=${2:-$(nproc)}
log=$build/lint
mkdir -p "$log"
status=0

# Only our files: the build also compiles the generated GL loader.
# run-clang-tidy colours its output whether or not it goes to a terminal.
if ! run-clang-tidy -quiet -j "$jobs" -p "$build" "^$root/(src|tests|bench)/" >"$log/clang-tidy.raw" 2>&1; then
    status=1
fi
sed 's/\x1b\[[0-9;]*m//g' "$log/clang-tidy.raw" >"$log/clang-tidy.log"
# Each finding once (a header's shows up with every file that includes it),
# without the compiler's counts of what the header filter left out.
grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$log/clang-tidy.log" | sort -u >"$log/clang-tidy.findings"
if [ -s "$log/clang-tidy.findings" ]; then
    # The finding with its source line and notes, as clang-tidy printed it.
    grep -v -E '^(clang-tidy-[0-9]+|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' \
        "$log/clang-tidy.log" | awk '!seen[$0]++'
    status=1
elif [ $status -ne 0 ]; then
    tail -n 30 "$log/clang-tidy.log"
fi

# Suppressed everywhere, with the reason:
# - missingIncludeSystem: cppcheck reads our headers, not the system's.
# - readdirCalled: readdir_r, its suggestion, is the deprecated one.
# Third-party headers are not ours to fix.
run_cppcheck() {
    cppcheck --quiet --std=c++20 --enable=warning,performance,portability --inline-suppr \
        --library=googletest --library=sdl --library=posix --error-exitcode=1 -j "$jobs" \
        --suppress=missingIncludeSystem --suppress=readdirCalled '--suppress=*:/usr/include/*' \
        '--template={file}:{line}:{column}: {severity}: {message} [{id}]' "$@"
}
if ! run_cppcheck --project="$build/compile_commands.json" -i "$build" >"$log/cppcheck.log" 2>&1; then
    status=1
fi
# The fuzz targets and the asset tools are built outside this build.
if ! run_cppcheck -I src tests/fuzz/*.cpp tools/*.cpp >>"$log/cppcheck.log" 2>&1; then
    status=1
fi
sed "s|^$root/||" "$log/cppcheck.log"

if [ $status -eq 0 ]; then
    echo "lint: clean (clang-tidy and cppcheck)"
else
    echo "lint: findings above (logs in $log/)" >&2
fi
exit $status
