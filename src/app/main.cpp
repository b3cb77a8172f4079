// Livrix: picks a car picture, hands it to the converter, views it, and starts the bitmap editor.
#include "CommandLine.h"
#include "Forms.h"
#include "Startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    if (const std::optional<int> exitCode = AnswerCommandLine(argc, argv))
        return *exitCode;
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("livrix"));
    QApplication::setDesktopFileName(QStringLiteral("livrix"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    TApplication application;
    CreateLivrixWindows();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/livrix.png")));
    return application.Run();
}
