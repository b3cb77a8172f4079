// A run of Livrix whose conversion a test can kill it in: it converts FERRARI.JAM with the converter
// named by its one argument (Convert Image, as the user clicks it), prints the folder it works in on
// a line of its own, and runs until it is ended. It ends at SIGTERM, SIGHUP and SIGINT as the program
// does.
#include "Main.h"
#include "TestSupport.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: conversion_run CONVERTER\n");
        return 2;
    }
    QApplication qtApplication(argc, argv);
    LivrixRun run("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n", {{"FERRARI.JAM", "jam"}});
    run.application->EndAtTerminationSignals();
    ConverterPath = QString::fromLocal8Bit(argv[1]);
    run.Start();
    SelectFile("FERRARI.JAM");
    FileCtrls->BitBtn1->Click();
    std::printf("%s\n", qPrintable(run.place.Path()));
    std::fflush(stdout);
    // The run's main window ends the loop when the program is ended.
    return QApplication::exec();
}
