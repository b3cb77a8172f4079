// Livrix: picks a car picture, hands it to the converter, views it, and starts the bitmap editor.
#include "Application.h"
#include "CommandLine.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    StartPlace start;
    if (const std::optional<int> exitCode = AnswerCommandLine(argc, argv, start))
        return *exitCode;
    // Qt sees no argument: it would take a folder named like one of its own options ("-reverse") as
    // that option, and the program has none of them.
    int qtArgc = 1;
    QApplication qtApplication(qtArgc, argv);
    TApplication application;
    // Ended by a signal (a logout, a kill), the program still ends in order: settings kept, its
    // helpers that nobody sees stopped and their files removed.
    application.EndAtTerminationSignals();
    if (const QString refusal = StartLivrix(start); !refusal.isEmpty())
        return RefuseStart(refusal);
    const int exitCode = application.Run();
    FinishLivrix();
    return exitCode;
}
