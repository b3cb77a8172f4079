// Livrix: picks a car picture, hands it to the converter, views it, and starts the bitmap editor.
#include "Application.h"
#include "CommandLine.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> exitCode = AnswerCommandLine(argc, argv))
        return *exitCode;
    QApplication qtApplication(argc, argv);
    TApplication application;
    StartLivrix();
    return application.Run();
}
