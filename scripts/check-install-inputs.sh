#!/usr/bin/env bash
# Checks that `cmake --install` right after `make run` finds everything it installs: each file that
# the install step takes from the build folder and that a build step makes is made by the targets
# `make run` builds (RUN_TARGETS in the Makefile). Files made when the build is configured are
# there anyway. Reads the build graph of a Ninja build folder; builds nothing.
set -euo pipefail
source_dir=$(cd "${1:?usage: check-install-inputs.sh <source folder> <build folder>}" && pwd)
build_dir=$(cd "${2:?usage: check-install-inputs.sh <source folder> <build folder>}" && pwd)

fail() {
    echo "check-install-inputs: $*" >&2
    exit 1
}
[ -f "$build_dir/build.ninja" ] || fail "$build_dir is not a Ninja build folder"

run_targets=$(make -s --no-print-directory -C "$source_dir" -f Makefile -f - print-run-targets <<'EOF'
print-run-targets:
	@echo $(RUN_TARGETS)
EOF
)
[ -n "$run_targets" ] || fail "the Makefile names no RUN_TARGETS"
echo "RUN_TARGETS: $run_targets"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Everything a build step makes, and everything the run targets need, as paths in the build folder.
ninja -C "$build_dir" -t targets all | sed 's/: [^:]*$//' | sort -u >"$work/made"
# The graph of the run targets names every file on their way, made or read.
# shellcheck disable=SC2086 # the targets are words
ninja -C "$build_dir" -t graph $run_targets | sed -n 's/.*\[label="\([^"]*\)".*/\1/p' | sort -u >"$work/needed"

# What the install scripts take from the build folder.
find "$build_dir" -name cmake_install.cmake -exec grep -h 'file(INSTALL ' {} + |
    grep -o "FILES \"$build_dir/[^\"]*\"" | sed "s|^FILES \"$build_dir/||; s|\"\$||" | sort -u >"$work/installed"
[ -s "$work/installed" ] || fail "found nothing that the install step takes from $build_dir"

missing=$(comm -12 "$work/installed" "$work/made" | comm -23 - "$work/needed")
if [ -n "$missing" ]; then
    fail "installed, but not built by RUN_TARGETS: $(echo "$missing" | tr '\n' ' ')"
fi
echo "every installed file is built by RUN_TARGETS ($(wc -l <"$work/installed") files from the build folder)"
