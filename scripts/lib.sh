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
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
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
