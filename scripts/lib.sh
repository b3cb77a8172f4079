# Shared by scripts/run, scripts/test and scripts/package: installs what is missing and builds.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

missing_packages() {
    local pkg
    for pkg in $(grep -v '^#' "$top/scripts/packages") "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
}

install_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing:" $missing >&2
        echo "Install them (sudo apt-get install" $missing") and run this command again." >&2
        exit 1
    fi
    echo "Installing:" $missing
    apt_get_when_free update -qq
    DEBIAN_FRONTEND=noninteractive apt_get_when_free install -y -qq --no-install-recommends $missing
}

# apt_get_when_free ARGS...: apt-get ARGS, waiting while another package installation (an update,
# the desktop's updater, a second scripts/test) holds apt's or dpkg's lock, at most
# LIVRIX_PACKAGE_LOCK_WAIT seconds (default 600) in all, and saying so. apt-get would give up at
# once, with exit status 100. APT_GET names the program (the tests give a stand-in).
apt_get_when_free() {
    local limit=${LIVRIX_PACKAGE_LOCK_WAIT:-600} waited=0 status err said=
    err=$(mktemp)
    while :; do
        status=0
        "${APT_GET:-apt-get}" "$@" 2>"$err" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$err"; then
            cat "$err" >&2
            rm -f "$err"
            return "$status"
        fi
        if [ "$waited" -ge "$limit" ]; then
            cat "$err" >&2
            rm -f "$err"
            echo "Another package installation still holds the lock after ${limit} s; run this command" \
                "again once it has ended (LIVRIX_PACKAGE_LOCK_WAIT sets how long to wait)." >&2
            return "$status"
        fi
        if [ -z "$said" ]; then
            echo "Waiting for another package installation to end (at most ${limit} s):" \
                "$(grep -m1 'Could not get lock' "$err")" >&2
            said=1
        fi
        sleep 2
        waited=$((waited + 2))
    done
}

# build DIR [cmake options...]
build() {
    local dir=$1; shift
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}

# Every C++ source of the tree follows .clang-format; a file that differs fails the run.
check_format() {
    local files
    files=$(cd "$top" && git ls-files '*.cpp' '*.h' 2>/dev/null || find src tools tests bench -name '*.cpp' -o -name '*.h')
    (cd "$top" && clang-format --dry-run -Werror $files)
}

# The sources the static-analysis gate reads: the program and the stand-in tools, what the user
# runs. The test suites are left out: most of what the checks find there is fixtures narrowing sizes
# into header fields on purpose, and they would double the gate's time. The benchmarks are not part
# of the build that scripts/test makes, so there are no compile commands for them.
static_analysis_sources() {
    (cd "$top" && { git ls-files 'src/*.cpp' 'tools/*.cpp' 2>/dev/null || find src tools -name '*.cpp'; } | sort)
}

# check_static_analysis BUILD_DIR: clang-tidy with the checks of .clang-tidy and cppcheck with the
# options and suppressions of scripts/cppcheck.cfg, both over the compile commands of the build in
# BUILD_DIR (built first: the moc output must exist). Any finding fails the run; the findings are
# listed file by file at the end.
check_static_analysis() {
    local dir=$1 out status=0
    out=$(mktemp -d)
    # One clang-tidy per source file, as many at once as there are processors; each writes its own
    # report, so the reports never interleave.
    static_analysis_sources | sed "s|^|$top/|" |
        xargs -P "$(nproc)" -I{} sh -c 'clang-tidy -p "$1" --quiet "$2" >"$3/$(echo "$2" | tr / _).tidy" 2>&1' \
            sh "$dir" {} "$out" || status=1
    # clang-tidy tells a finding in a header once for each source that includes it. A source it could
    # not read (no compile command, a crash) counts as a finding too.
    cat "$out"/*.tidy | grep -E '^([^ ]+:[0-9]+:[0-9]+: (warning|error):|Error while processing|Skipping )' |
        sed "s|^$top/||" | sort -u >"$out/tidy-findings" || true
    # cppcheck gets the same sources through a copy of the compile commands that holds only them.
    static_analysis_sources | sed "s|^|$top/|" | python3 -c '
import json, sys
wanted = set(sys.stdin.read().split())
commands = json.load(open(sys.argv[1]))
json.dump([c for c in commands if c["file"] in wanted], open(sys.argv[2], "w"))
' "$dir/compile_commands.json" "$out/compile_commands.json"
    # Its own errors (a missing file, a bad option) go with the findings, so that they cannot pass
    # as a clean run.
    (cd "$top" && cppcheck --project="$out/compile_commands.json" $(grep -v '^#' scripts/cppcheck.cfg) \
        --cppcheck-build-dir="$out" -j "$(nproc)" \
        --template='{file}:{line}:{column}: {severity}: {message} [{id}]' >"$out/cppcheck-findings" 2>&1) ||
        status=1
    sed -i "s|^$top/||" "$out/cppcheck-findings"
    report_findings clang-tidy "$out/tidy-findings" || status=1
    report_findings cppcheck "$out/cppcheck-findings" || status=1
    rm -rf -- "$out"
    return $status
}

# report_findings TOOL FILE: the findings of FILE grouped by the source file they are in; fails when
# there is any.
report_findings() {
    local tool=$1 findings=$2
    [ -s "$findings" ] || { echo "$tool: no findings"; return 0; }
    echo "$tool: $(wc -l <"$findings") findings, by file:"
    cut -d: -f1 "$findings" | sort | uniq -c | sed 's/^/   /'
    cat "$findings"
    return 1
}

# The bitmap editor the demo sets: the first of src/forms/bitmap-editors on PATH (the same editors, in
# the same order, as the preferences propose at a first start), with its full path. Fails when there
# is none.
find_bitmap_editor() {
    local candidate
    for candidate in $(grep -v '^#' "$top/src/forms/bitmap-editors"); do
        type -P "$candidate" && return 0
    done
    return 1
}

# The smallest editor of that list, which the demo installs (as root) where none is found.
demo_editor_package=mtpaint
