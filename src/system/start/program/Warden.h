#pragma once
// The warden of a child that ends with us: a process of its own, which waits until we are gone, then
// until the child is gone, and then removes the child's scratch directory, unless we said that we
// removed it ourselves. Only system calls run in it: we have threads.

#include <QByteArray>
#include <sys/types.h>
#include <unistd.h>

class Warden {
public:
    Warden() = default;
    ~Warden() { Release(); }
    Warden(const Warden &) = delete;
    Warden &operator=(const Warden &) = delete;

    // Sets the warden over `directory` for the child `pid`; false when it cannot run.
    bool Watch(pid_t pid, const QByteArray &directory);
    // The directory has been dealt with (removed by us): the warden ends without touching anything.
    void Release()
    {
        if (line_ < 0)
            return;
        const char done = 'd';
        (void)!::write(line_, &done, 1);
        ::close(line_);
        line_ = -1;
    }

private:
    int line_ = -1; // our end of the pipe: its closing, by us or by our death, wakes the warden
};

// Closes every descriptor above 2 but `kept`, without allocating (in a forked child).
void CloseAllButOne(int kept);
