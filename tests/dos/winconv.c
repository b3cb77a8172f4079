/* A converter for the tests of Windows programs under Wine, doing what fakeconv.com does: it prints
   its command line after the program name on standard output, then writes the file named by its
   last -b or -j argument (a bitmap of 8 x 4 pixels, or "FAKEJAM " and that text). Exit status 0;
   1 without a destination, 2 when the file cannot be written. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* The text after the program name, as the program received it (the raw command line). */
static const char *Tail(void)
{
    const char *line = GetCommandLineA();
    int quoted = 0;
    for (; *line && (quoted || (*line != ' ' && *line != '\t')); ++line)
        if (*line == '"')
            quoted = !quoted;
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

static void PutLittleEndian(unsigned char *at, unsigned long value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

static int WriteBitmap(FILE *file)
{
    enum { Width = 8, Height = 4, RowBytes = Width * 3, PixelBytes = RowBytes * Height, Offset = 54 };
    static const unsigned char rows[Height][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    unsigned char bytes[Offset + PixelBytes] = {'B', 'M'};
    PutLittleEndian(bytes + 2, sizeof bytes, 4);
    PutLittleEndian(bytes + 10, Offset, 4);
    PutLittleEndian(bytes + 14, 40, 4);
    PutLittleEndian(bytes + 18, Width, 4);
    PutLittleEndian(bytes + 22, Height, 4);
    PutLittleEndian(bytes + 26, 1, 2);
    PutLittleEndian(bytes + 28, 24, 2);
    PutLittleEndian(bytes + 34, PixelBytes, 4);
    PutLittleEndian(bytes + 38, 2835, 4);
    PutLittleEndian(bytes + 42, 2835, 4);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            memcpy(bytes + Offset + y * RowBytes + x * 3, rows[y], 3);
    return fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

int main(int argc, char **argv)
{
    const char *tail = Tail();
    printf("%s\n", tail);
    fflush(stdout);
    const char *destination = NULL;
    char kind = 0;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-' && (argv[i][1] == 'b' || argv[i][1] == 'B' || argv[i][1] == 'j' || argv[i][1] == 'J')) {
            kind = (char)(argv[i][1] | 0x20);
            destination = argv[i] + 2;
        }
    if (!destination || !*destination) {
        printf("winconv: no -b or -j destination\n");
        return 1;
    }
    FILE *file = fopen(destination, "wb");
    int written = file && (kind == 'b' ? WriteBitmap(file) : fprintf(file, "FAKEJAM %s", tail) >= 0);
    if (!file || fclose(file) != 0 || !written) {
        printf("winconv: cannot write %s\n", destination);
        return 2;
    }
    return 0;
}
