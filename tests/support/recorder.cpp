// A stand-in for every program that Livrix starts in the tests: it appends one line of JSON,
// {"cwd": "...", "argv": ["...", ...]}, to the file named by LIVRIX_RECORD_FILE and exits.
// No Qt and no shell: what arrives here is exactly what the launcher handed over.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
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
    line += "]}\n";
    // One write with O_APPEND, so that runs started side by side never interleave their lines.
    int fd = open(target, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return 4;
    ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    return written == static_cast<ssize_t>(line.size()) ? 0 : 5;
}
