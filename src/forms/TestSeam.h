#pragma once
// What only the test suites call: a run of the forms started afresh, as at the program's start, and
// the places the first start's proposals look at. The program itself never calls these; they live in
// the units whose state they touch.

#include "Proposals.h"

#include <optional>

namespace TestSeam {
// The shared values of the main window's and the viewer's units emptied, and every temporary bitmap
// of earlier conversions forgotten: the state a new run of the program starts in.
void StartAfresh();
// The places the proposals are looked for; nullopt returns to this machine's.
void SetProposalPlaces(const std::optional<Proposals::TPlaces> &places);

// The parts of StartAfresh, each beside the state it empties.
void ResetMainUnitValues();
void ResetViewerUnitValues();
// The car palettes kept for the run, and any palette check still waiting for one.
void ResetPaletteCheckValues();
} // namespace TestSeam
