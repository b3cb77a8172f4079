#pragma once
// The sign that the program waits for something it started: the busy cursor (an arrow with a
// sign of work) over all its windows, which still take clicks and keys. Several waits may overlap;
// the sign goes when the last one ends.

namespace BusySign {
void Begin();
void End();
// Whether the sign is shown now.
bool Shown();
} // namespace BusySign
