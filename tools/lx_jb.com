#!/bin/sh
# lx_jb.com: converts the fourteen car pictures of one directory from JAM files into bitmaps.
#
#   lx_jb.com CAR_DIRECTORY/ [CONVERTER_DIRECTORY/]
#
# Every car file present (BENETTON.JAM ... WILLIAMS.JAM, in any letter case) is converted with
# "varnex -y" from the converter's directory (empty: the directory of this script), replacing the
# bitmap of the same car whatever its letter case. A car with two JAM files (or two bitmaps) whose
# names differ only in letter case is not converted: it counts as failed.
# Exit status: 0 when all conversions worked, 1 when any failed, 2 when the directories are unusable.

from=JAM
to=BMP
to_extension=bmp

# ---- The same from here on in lx_jb.com and lx_bj.com. ----

# A known environment: plain byte-wise names, lists split at blanks only, and no CDPATH that could
# send the cd below somewhere else.
LC_ALL=C
export LC_ALL
IFS=' '
unset CDPATH
me=${0##*/}
cars='BENETTON FERRARI FOOTWORK JORDAN LARROUS LIGIER LOTUS MCLAREN MINARDI PACIFIC SAUBER SIMTEK TYRRELL WILLIAMS'

fail() {
    printf '%s: %s\n' "$me" "$1" >&2
    exit 2
}

# The converter's directory as an absolute path ending in "/", so it still holds after the cd below.
converter_directory() {
    dir=$1
    if [ -z "$dir" ]; then
        self=$0
        case $self in
            */*) ;;
            *) self=$(command -v -- "$self") || fail "cannot tell where $me lives" ;;
        esac
        dir=${self%/*}/
    fi
    case $dir in
        */) ;;
        *) dir=$dir/ ;;
    esac
    case $dir in
        /*) ;;
        *) dir=$(pwd)/$dir ;;
    esac
    printf '%s\n' "$dir"
}

# Prints a pattern that matches the upper-case NAME in any letter case: FERRARI.JAM gives
# [Ff][Ee][Rr][Rr][Aa][Rr][Ii].[Jj][Aa][Mm]. Only the ASCII letters are folded, as the old file
# system did (and as varnex does).
any_case() {
    upper=$1
    lower=$(printf '%s\n' "$1" | tr '[:upper:]' '[:lower:]')
    pattern=
    while [ -n "$upper" ]; do
        u=${upper%"${upper#?}"}
        l=${lower%"${lower#?}"}
        upper=${upper#?}
        lower=${lower#?}
        if [ "$u" = "$l" ]; then
            pattern=$pattern$u
        else
            pattern="${pattern}[$u$l]"
        fi
    done
    printf '%s\n' "$pattern"
}

# Prints the names of the directory's entries that are NAME in any letter case, separated by blanks;
# with "file" only regular files (or links to them) count. Such names hold only letters and a dot, so
# the list splits safely at blanks.
entries_named() {
    pattern=$(any_case "$1")
    found=
    for entry in $pattern; do
        # shellcheck disable=SC2254 # the pattern is meant as one
        case $entry in
            $pattern) ;;
            *) continue ;; # no entry matched: the shell left the pattern itself
        esac
        if [ "$2" = file ]; then
            [ -f "$entry" ] || continue
        else
            [ -e "$entry" ] || [ -L "$entry" ] || continue
        fi
        found="$found${found:+ }$entry"
    done
    printf '%s\n' "$found"
}

count_words() {
    # shellcheck disable=SC2086 # split on purpose; the names hold no pattern characters
    set -- $1
    printf '%s\n' $#
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    fail "usage: $me CAR_DIRECTORY/ [CONVERTER_DIRECTORY/]"
fi
varnex=$(converter_directory "${2-}")varnex || exit 2
[ -x "$varnex" ] || fail "no converter at $varnex"
[ -n "$1" ] || fail "no car directory given"
cd -- "$1" 2>/dev/null || fail "cannot enter the car directory $1"

# Reports a car that cannot be converted because its one name stands for several files here, which
# the old file system never allowed: picking one would convert or replace the wrong one.
case_conflict() {
    names=$(printf '%s\n' "$1" | sed 's/ /, /g')
    printf '%s: %s: %s files of one car that differ only in letter case; keep one of them\n' \
        "$me" "$names" "$(count_words "$1")" >&2
    printf '%s: %s FAILED\n' "$me" "$names"
}

# Each car is looked up once, in any letter case: its one source file, and its one file of the other
# type if there is one, which is then replaced rather than joined by a second spelling.
total=0
failed=0
for car in $cars; do
    sources=$(entries_named "$car.$from" file)
    [ -n "$sources" ] || continue
    total=$((total + 1))
    if [ "$(count_words "$sources")" -gt 1 ]; then
        case_conflict "$sources"
        failed=$((failed + 1))
        continue
    fi
    source=$sources
    destination=$(entries_named "$car.$to" any)
    if [ "$(count_words "$destination")" -gt 1 ]; then
        case_conflict "$destination"
        failed=$((failed + 1))
        continue
    fi
    [ -n "$destination" ] || destination=${source%.*}.$to_extension
    if [ "$from" = JAM ]; then
        set -- "-j$source" "-b$destination" -y
    else
        set -- "-b$source" "-j$destination" -y
    fi
    if "$varnex" "$@"; then
        printf '%s: %s -> %s\n' "$me" "$source" "$destination"
    else
        printf '%s: %s -> %s FAILED\n' "$me" "$source" "$destination"
        failed=$((failed + 1))
    fi
done

printf '%s: %d of %d car %s files converted to %s in %s\n' "$me" $((total - failed)) "$total" "$from" "$to" "$(pwd)"
[ "$failed" -eq 0 ]
