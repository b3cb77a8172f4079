#include "Proposals.h"

#include "Application.h"
#include "Names.h"
#include "TestSeam.h"
#include "base/SysUtils.h"
#include "start/program/ProgramFile.h"

// The build names the folders of the stand-ins relative to the program's folder, in both layouts,
// and the editors to look for (one list, shared with scripts/demo).
#ifndef LIVRIX_INSTALLED_TOOLS_FROM_PROGRAM
#error "the build names the installed stand-ins' folder, relative to the program's"
#endif
#ifndef LIVRIX_BUILT_TOOLS_FROM_PROGRAM
#error "the build names the built stand-ins' folder, relative to the program's"
#endif
#ifndef LIVRIX_BITMAP_EDITORS
#error "the build names the bitmap editors to look for"
#endif

namespace Proposals {
namespace {
const QString ConverterName = QStringLiteral("varnex");

std::optional<TPlaces> &SetPlacesSlot()
{
    static std::optional<TPlaces> places;
    return places;
}

// A longer path would be cut to fit the edit and the settings file, and then name another file.
bool FitsAnEdit(const QString &path)
{
    return path.size() <= ShortStringMax;
}
} // namespace

TPlaces ThisMachine()
{
    return TPlaces{Names::DirectoryPart(Application->ExeName()), ProgramSearchPath()};
}

TPlaces Current()
{
    return SetPlacesSlot().value_or(ThisMachine());
}

QString Converter(const TPlaces &places)
{
    // Without the program's folder the relative places would be read from the root.
    if (places.programDirectory.isEmpty())
        return QString();
    const QStringList folders{QStringLiteral(LIVRIX_INSTALLED_TOOLS_FROM_PROGRAM),
                              QStringLiteral(LIVRIX_BUILT_TOOLS_FROM_PROGRAM)};
    for (const QString &folder : folders) {
        QString candidate = ExpandFileName(Names::WithSlash(places.programDirectory) +
                                           Names::WithSlash(folder) + ConverterName);
        if (IsExecutableFile(candidate) && FitsAnEdit(candidate))
            return candidate;
    }
    return QString();
}

QStringList BitmapEditors()
{
    return QStringLiteral(LIVRIX_BITMAP_EDITORS).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString Editor(const TPlaces &places)
{
    for (const QString &editor : BitmapEditors()) {
        QString found = FindOnPath(editor, places.searchPath);
        if (!found.isEmpty() && FitsAnEdit(found))
            return found;
    }
    return QString();
}
} // namespace Proposals

void TestSeam::SetProposalPlaces(const std::optional<Proposals::TPlaces> &places)
{
    Proposals::SetPlacesSlot() = places;
}
