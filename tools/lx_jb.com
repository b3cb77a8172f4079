#!/bin/sh
# lx_jb.com: converts the fourteen car pictures of one directory from JAM files into bitmaps.
#
#   lx_jb.com CAR_DIRECTORY/ [CONVERTER_DIRECTORY/]
#
# Every car file present (BENETTON.JAM ... WILLIAMS.JAM, in any letter case) is converted with
# "varnex -y" from the converter's directory (empty: the directory of this script), replacing the
# bitmap of the same car. Exit status: 0 when all conversions worked, 1 when any failed, 2 when the
# directories are unusable.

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

# Prints the upper-case form of a car picture's name, or fails for every other name. Car names hold
# only letters and one dot, which keeps odd names (line breaks, blanks) away from tr.
car_key() {
    case $1 in
        *[!A-Za-z.]* | '') return 1 ;;
        *.[Jj][Aa][Mm] | *.[Bb][Mm][Pp]) ;;
        *) return 1 ;;
    esac
    key=$(printf '%s\n' "$1" | tr '[:lower:]' '[:upper:]')
    for car in $cars; do
        case $key in
            "$car.JAM" | "$car.BMP")
                printf '%s\n' "$key"
                return 0
                ;;
        esac
    done
    return 1
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    fail "usage: $me CAR_DIRECTORY/ [CONVERTER_DIRECTORY/]"
fi
varnex=$(converter_directory "${2-}")varnex || exit 2
[ -x "$varnex" ] || fail "no converter at $varnex"
[ -n "$1" ] || fail "no car directory given"
cd -- "$1" 2>/dev/null || fail "cannot enter the car directory $1"

# One pass over the directory: the sources to convert, and for each car the name of a file of the
# other type that is already there, so that it is replaced rather than joined by a second spelling.
sources=
for entry in *; do
    [ -f "$entry" ] || continue
    key=$(car_key "$entry") || continue
    car=${key%.*}
    case $key in
        *."$from") sources="$sources $entry" ;;
        *) eval "existing_$car=\$entry" ;;
    esac
done

# The names in $sources hold only letters and dots, so splitting the list at blanks is safe.
set -f
total=0
failed=0
for source in $sources; do
    key=$(car_key "$source")
    car=${key%.*}
    eval "destination=\${existing_$car-}"
    [ -n "$destination" ] || destination=${source%.*}.$to_extension
    total=$((total + 1))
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
