#pragma once
// File names as DOS and Windows treat them, where the painters' car files come from: FERRARI.jam and
// FERRARI.JAM are one file.
//
// Letter case is folded for the ASCII letters A-Z only, as DOS folds its names. Every other byte,
// including each byte of a UTF-8 character, is compared as it is: folding those would need a locale
// and its tables, and two names that DOS could not hold at all (it knows no UTF-8) had best stay two
// names.

#include <string>
#include <string_view>
#include <vector>

namespace imagefiles {

bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// What a name given on a command line stands for.
struct NameLookup {
    // The path to use: as given when something is spelled that way or nothing matches it, else the
    // path of the one entry that differs from it in letter case only.
    std::string path;
    // Two or more entries that differ from the given name in letter case only, none spelled exactly as
    // given, sorted: the name is ambiguous and `path` is as given. Empty otherwise.
    std::vector<std::string> rivals;
};

// Looks the last component of `path` up in its directory; the directory parts are taken as spelled.
NameLookup LookUpIgnoringCase(const std::string &path);

} // namespace imagefiles
