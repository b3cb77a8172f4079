#include "NameLookup.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace imagefiles {

namespace {

char FoldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool SpelledThatWay(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The entries of `directory` whose names equal `name` but for letter case.
std::vector<std::string> CaseVariants(const std::string &directory, const std::string &name)
{
    std::vector<std::string> found;
    DIR *listing = opendir(directory.c_str());
    if (listing == nullptr)
        return found; // nothing can be found there; the caller's use of the name reports why
    while (const dirent *entry = readdir(listing)) {
        if (SameNameIgnoringCase(entry->d_name, name))
            found.emplace_back(entry->d_name);
    }
    closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

NameLookup LookUpIgnoringCase(const std::string &path)
{
    NameLookup lookup{path, {}};
    const size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(prefix.size());
    // "." and ".." are spelled the same in every case; an empty name is no entry at all.
    if (name.empty() || name == "." || name == ".." || SpelledThatWay(path))
        return lookup;
    std::vector<std::string> variants = CaseVariants(prefix.empty() ? "." : prefix, name);
    if (variants.size() == 1) {
        lookup.path = prefix + variants.front();
    } else if (variants.size() > 1) {
        for (std::string &variant : variants)
            variant.insert(0, prefix);
        lookup.rivals = std::move(variants);
    }
    return lookup;
}

} // namespace imagefiles
