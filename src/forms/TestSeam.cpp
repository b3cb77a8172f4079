/*
 * Empties the shared state by calling each unit's own reset in turn.
 */
#include "TestSeam.h"

void TestSeam::StartAfresh()
{
    ResetMainUnitValues();
    ResetViewerUnitValues();
    ResetPaletteCheckValues();
}
