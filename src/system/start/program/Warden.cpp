#include "start/program/Warden.h"

#include "files/TreeRemoval.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace {

// A child's end as seen from outside: waits until `pid` no longer runs (it is not our child).
void WaitUntilGone(pid_t pid)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        return;
    }
    const timespec pause{0, 50L * 1000 * 1000};
    while (::kill(pid, 0) == 0 || errno == EPERM)
        ::nanosleep(&pause, nullptr);
}

} // namespace

void CloseAllButOne(int kept)
{
    if (kept > 3)
        ::close_range(3, unsigned(kept) - 1, 0);
    ::close_range(unsigned(kept) + 1, ~0U, 0);
}

bool Warden::Watch(pid_t pid, const QByteArray &directory)
{
    int line[2];
    if (::pipe2(line, O_CLOEXEC) != 0)
        return false;
    // Forked twice, so that the warden is init's child from the start and never our zombie.
    const pid_t starter = ::fork();
    if (starter == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        // Nothing of ours stays open in it: a pipe that someone reads our output from must close
        // with us.
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int standard = 0; nothing >= 0 && standard <= 2; ++standard)
            ::dup2(nothing, standard);
        CloseAllButOne(line[0]);
        char said = 0;
        ssize_t got;
        do
            got = ::read(line[0], &said, 1);
        while (got < 0 && errno == EINTR);
        if (got == 1 && said == 'd')
            ::_exit(0);
        WaitUntilGone(pid);
        TreeRemoval::RemoveTree(directory);
        ::_exit(0);
    }
    ::close(line[0]);
    if (starter < 0) {
        ::close(line[1]);
        return false;
    }
    while (::waitpid(starter, nullptr, 0) < 0 && errno == EINTR) {
    }
    line_ = line[1];
    return true;
}
