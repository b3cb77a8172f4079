// varnex: converts one JAM file into a Windows bitmap or one bitmap into a JAM file.
//
//   varnex -j<JAM file> -b<bitmap file> [-y]    JAM file to bitmap
//   varnex -b<bitmap file> -j<JAM file> [-y]    bitmap to JAM file
//
// The source's switch comes first. The destination is created under exactly the name given (bare
// names in the current directory); an existing file of that name is replaced only with -y. A name
// that is not spelled as an existing entry but differs from exactly one in letter case only means
// that entry, as DOS and Windows fold names. Every failure is one line on standard error and a
// non-zero exit, and leaves the destination as it was.

#include "BmpFile.h"
#include "LivrixVersion.h"
#include "imagefiles/FileIo.h"
#include "imagefiles/JamFile.h"
#include "imagefiles/NameLookup.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

using namespace imagefiles;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: varnex -j<JAM file> -b<bitmap file> [-y] | varnex -b<bitmap file> -j<JAM file> [-y]";

enum class FileKind { Jam, Bitmap };

struct Job {
    FileKind sourceKind = FileKind::Jam;
    std::string source;
    std::string destination;
    bool replace = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "-jNAME" or "-bNAME": the letter tells the kind, the rest is the name, with no blank between.
std::pair<FileKind, std::string> ParseFileSwitch(const std::string &argument)
{
    if (argument.size() < 2 || argument[0] != '-')
        throw UsageError("'" + argument + "' is no switch");
    const char letter = argument[1];
    if (letter != 'j' && letter != 'J' && letter != 'b' && letter != 'B')
        throw UsageError("unknown switch '" + argument + "'");
    if (argument.size() == 2)
        throw UsageError("switch '" + argument + "' lacks its file name (no blank after the letter)");
    return {letter == 'j' || letter == 'J' ? FileKind::Jam : FileKind::Bitmap, argument.substr(2)};
}

Job ParseArguments(int argc, char **argv)
{
    if (argc < 3 || argc > 4)
        throw UsageError(argc < 3 ? "a source and a destination switch are needed" : "too many arguments");
    const auto [sourceKind, source] = ParseFileSwitch(argv[1]);
    const auto [destinationKind, destination] = ParseFileSwitch(argv[2]);
    if (sourceKind == destinationKind)
        throw UsageError("one of the files must be a JAM file (-j) and the other a bitmap (-b)");
    Job job;
    job.sourceKind = sourceKind;
    job.source = source;
    job.destination = destination;
    if (argc == 4) {
        if (std::strcmp(argv[3], "-y") != 0 && std::strcmp(argv[3], "-Y") != 0)
            throw UsageError("unknown switch '" + std::string(argv[3]) +
                             "' (only -y may follow the file names)");
        job.replace = true;
    }
    return job;
}

// The entry a name stands for; from here on every message names the file as it is spelled on disk.
std::string ResolveName(const std::string &given)
{
    const NameLookup lookup = LookUpIgnoringCase(given);
    if (lookup.rivals.empty())
        return lookup.path;
    std::string names;
    for (const std::string &rival : lookup.rivals)
        names += (names.empty() ? "" : ", ") + rival;
    throw ImageFileError(given + ": could be any of " + names +
                         ", which differ only in letter case; name one of them exactly");
}

void Convert(const Job &job)
{
    const std::string sourceName = ResolveName(job.source);
    const std::string destination = ResolveName(job.destination);
    // Refuse at once, before reading anything; OutputFile checks again when the file is complete.
    if (!job.replace && NameExists(destination))
        throw ImageFileError(imagefiles::AlreadyExists(destination));
    const bool fromJam = job.sourceKind == FileKind::Jam;
    // The picture may borrow its rows from the mapped source, which therefore lives to the end.
    const MappedFile source(sourceName, fromJam ? MaxJamFileBytes() : MaxBmpFileBytes());
    const ByteView bytes{source.Data(), source.Size()};
    Picture picture = fromJam ? ReadJam(bytes, sourceName) : ReadBmp(bytes, sourceName);
    PaletteIfFewColours(picture);
    OutputFile out(destination, job.replace);
    if (fromJam)
        WriteBmp(picture, out);
    else
        WriteJam(picture, out);
    out.Commit();
}

// File names may hold line breaks and other control characters; shown raw they would split the one
// line of a message or play tricks on a terminal.
void PrintProblem(const std::string &message)
{
    std::string line = "varnex: ";
    for (const char c : message)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(kUsage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("varnex " LIVRIX_VERSION);
        return 0;
    }
    HandleVanishingSource("varnex");
    try {
        Convert(ParseArguments(argc, argv));
        return 0;
    } catch (const UsageError &error) {
        PrintProblem(std::string(error.what()) + "; " + kUsage);
        return kExitUsage;
    } catch (const std::bad_alloc &) {
        PrintProblem("not enough memory for this picture");
        return kExitFailed;
    } catch (const std::exception &error) {
        PrintProblem(error.what());
        return kExitFailed;
    }
}
