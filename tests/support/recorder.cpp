// A stand-in for every program that Livrix starts in the tests: it appends one line of JSON,
// {"cwd": "...", "argv": ["...", ...], "pid": n, "ppid": n, "sid": n}, to the file named by
// LIVRIX_RECORD_FILE and exits. No Qt and no shell: what arrives here is exactly what the launcher
// handed over. Asked by its environment (see TestSupport.h), it also acts as a converter: writes a
// destination bitmap, writes on its standard output and error, takes its time, fails.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

static std::string JsonString(const char *text)
{
    std::string out = "\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        switch (*p) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (*p < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", *p);
                out += buf;
            } else {
                out += static_cast<char>(*p);
            }
        }
    }
    return out + "\"";
}

static bool WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

static std::string ReadFile(const char *name, bool &ok)
{
    std::string content;
    const int fd = open(name, O_RDONLY);
    ok = fd >= 0;
    char buffer[4096];
    ssize_t got;
    while (ok && (got = read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, size_t(got));
    if (fd >= 0)
        close(fd);
    return content;
}

static void PauseFor(const char *milliseconds)
{
    const long ms = std::atol(milliseconds);
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

// The converter's part: the destination is named by the second argument's "-b" switch.
static int WriteDestination(int argc, char **argv)
{
    const char *from = std::getenv("LIVRIX_RECORD_BITMAP");
    if (!from)
        return 0;
    if (const char *work = std::getenv("LIVRIX_RECORD_WORK_MS"))
        PauseFor(work);
    if (argc < 3 || std::strncmp(argv[2], "-b", 2) != 0) {
        WriteAll(2, "recorder: no -b destination as the second argument\n");
        return 6;
    }
    bool ok = false;
    const std::string content = ReadFile(from, ok);
    const std::string destination = argv[2] + 2;
    const std::string part = destination + ".part";
    const int fd = ok ? open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    ok = fd >= 0 && WriteAll(fd, content);
    if (fd >= 0)
        close(fd);
    if (!ok || rename(part.c_str(), destination.c_str()) != 0) {
        WriteAll(2, "recorder: cannot write " + destination + "\n");
        return 6;
    }
    return 0;
}

// The end the environment asks for, after the texts and the delay it asks for.
static int End(int status)
{
    if (const char *text = std::getenv("LIVRIX_RECORD_STDOUT"))
        WriteAll(1, text);
    if (const char *text = std::getenv("LIVRIX_RECORD_STDERR"))
        WriteAll(2, text);
    if (const char *delay = std::getenv("LIVRIX_RECORD_DELAY_MS"))
        PauseFor(delay);
    const char *exit = std::getenv("LIVRIX_RECORD_EXIT");
    if (status == 0 && exit && std::strcmp(exit, "KILL") == 0)
        raise(SIGKILL);
    return status == 0 && exit ? std::atoi(exit) : status;
}

int main(int argc, char **argv)
{
    const char *target = std::getenv("LIVRIX_RECORD_FILE");
    if (!target)
        return 3;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::string line = "{\"cwd\":" + JsonString(cwd) + ",\"argv\":[";
    for (int i = 0; i < argc; ++i)
        line += (i ? "," : "") + JsonString(argv[i]);
    line += "],\"pid\":" + std::to_string(getpid()) + ",\"ppid\":" + std::to_string(getppid()) +
            ",\"sid\":" + std::to_string(getsid(0)) + "}\n";
    // One write with O_APPEND, so that runs started side by side never interleave their lines.
    int fd = open(target, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return 4;
    ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    if (written != static_cast<ssize_t>(line.size()))
        return 5;
    return End(WriteDestination(argc, argv));
}
