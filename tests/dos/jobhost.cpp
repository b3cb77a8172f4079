// A program that starts DOS jobs as Livrix does, for the tests of the DOSBox kept ready that need a
// process of its own (one that is killed, two at once): it runs `count` headless starts of `program`
// with `tail` one after the other in the current directory, writes a line for the end of each
// ("ended <status> <unfinished>") and then one with the waiting DOSBox's process id ("waiting <pid>"),
// and then waits until it is killed.
//
//   livrix_jobhost PROGRAM TAIL COUNT
#include "start/ShellApi.h"
#include "start/dos/WaitingDosBox.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString tail = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    int done = 0;
    std::function<void()> next = [&] {
        if (done == count) {
            std::printf("waiting %d\n", WaitingDosBox::ProcessId());
            std::fflush(stdout);
            return;
        }
        const TShellStart started = ShellStart(program, tail, QString(), [&](const TProgramExit &exit) {
            std::printf("ended %d %d\n", exit.status, int(exit.unfinished));
            std::fflush(stdout);
            ++done;
            next();
        });
        if (!ShellResult::Succeeded(started.result)) {
            std::printf("refused %s\n", qPrintable(started.reason));
            std::fflush(stdout);
            QCoreApplication::exit(1);
        }
    };
    next();
    return application.exec();
}
