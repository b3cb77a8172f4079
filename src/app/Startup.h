#pragma once
// The start-up sequence of Livrix, shared by the program and by the tests.

// Sets the application title and creates the seven windows in their fixed order; the first, the
// main window, loads the settings while it is created. Needs a TApplication.
void CreateLivrixWindows();
