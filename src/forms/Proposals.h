#pragma once
// What the preferences propose for an empty path when they open by themselves: the programs that
// this machine already has. A proposal is only a text for an edit; nothing is stored on its account.

#include <QString>
#include <QStringList>
#include <optional>

namespace Proposals {
// Where the proposals are looked for.
struct TPlaces {
    QString programDirectory; // the folder of Livrix's own program file
    QString searchPath;       // ":"-separated folders, as PATH
};
// This machine's places: the running program's folder and PATH.
TPlaces ThisMachine();
// The places the preferences look at: this machine's, unless others were set.
TPlaces Current();

// The converter installed with Livrix: found from the program's folder, where the installed tree and
// the build tree put it. Empty when neither holds it.
QString Converter(const TPlaces &places);
// The bitmap editors usually packaged for Linux, in the order they are looked for.
QStringList BitmapEditors();
// The first of them on the search path, as a full path; empty when none is there.
QString Editor(const TPlaces &places);
} // namespace Proposals
