#pragma once
// The file masks of the file lists and the program-browse dialog, and the folding of letter case they
// compare names by.

#include <QString>
#include <QStringView>
#include <string_view>
#include <vector>

// A file mask of "*" (any run of characters) and "?" (one character), compared regardless of letter
// case. Several masks may be given separated by ";". A mask ending in ".*" also takes names without
// any dot, so that "*.*" takes every name, as Windows' masks do.
//
// The mask "*.exe" (in any letter case) is Windows' way of asking for programs. Programs
// here carry no extension, so that mask also takes the regular files the user may execute, whatever
// their names; only a reading of a directory can tell which they are (FileSystem::MatchingFiles).
class TFileMask {
public:
    explicit TFileMask(const QString &mask = QStringLiteral("*.*"));
    // By the name alone: an executable file without ".exe" is not taken here.
    bool Matches(QStringView name) const;
    // The same for a name in valid UTF-8, as a directory gives it.
    bool Matches(std::string_view utf8Name) const;
    // Whether the mask asks for programs: one of its parts is "*.exe".
    bool TakesPrograms() const { return takesPrograms_; }
    // Whether the text holds a wildcard, so that it is a mask rather than a name.
    static bool IsMask(const QString &text);

private:
    struct Pattern {
        std::vector<char32_t> chars;
        // The part before a final ".*", which a name without a dot must match instead.
        std::vector<char32_t> stem;
        bool endsInDotStar = false;
    };
    std::vector<Pattern> patterns_;
    bool takesPrograms_ = false;
};
