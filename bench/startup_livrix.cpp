// Livrix as bench_startup times it: the program's own start-up, up to its main window shown.
#include "Application.h"
#include "Main.h"
#include "Startup.h"
#include "StartupChild.h"

int main(int argc, char **argv)
{
    const long long mainStarted = StartupChild::Now();
    QApplication qt(argc, argv);
    TApplication application;
    StartLivrix();
    application.ShowMainForm();
    return StartupChild::ReportWhenShown(FileCtrls->Window(), mainStarted);
}
