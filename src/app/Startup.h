#pragma once
// The start-up sequence of Livrix, shared by the program, the tests and the start-up benchmark.

// Sets the application title and creates the seven windows in their fixed order; the first, the
// main window, loads the settings while it is created. Needs a TApplication.
void CreateLivrixWindows();

// What the program does between making its QApplication and TApplication and running: names the
// program to Qt, gives it its look and icon, and creates the windows (CreateLivrixWindows). Not for
// the tests: it replaces the box seam while it builds.
void StartLivrix();
