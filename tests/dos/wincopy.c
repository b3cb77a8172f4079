/* A converter for the palette check's tests of Windows programs under Wine, doing what copyconv.com
   does: it prints its command line after the program name on standard output, then copies the file
   named by its first -b or -j argument to the file named by its last one, byte for byte. Exit status
   0; 1 without two names, 2 when the source cannot be read, 3 when the destination cannot be written. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int IsFileSwitch(const char *argument)
{
    const char letter = (char)(argument[1] | 0x20);
    return argument[0] == '-' && (letter == 'b' || letter == 'j') && argument[2] != '\0';
}

int main(int argc, char **argv)
{
    const char *source = NULL;
    const char *destination = NULL;
    for (int i = 1; i < argc; ++i) {
        printf("%s%s", i > 1 ? " " : "", argv[i]);
        if (IsFileSwitch(argv[i])) {
            if (!source)
                source = argv[i] + 2;
            else
                destination = argv[i] + 2;
        }
    }
    printf("\n");
    fflush(stdout);
    if (!source || !destination) {
        printf("wincopy: a source and a destination switch are needed\n");
        return 1;
    }
    FILE *from = fopen(source, "rb");
    if (!from) {
        printf("wincopy: cannot read %s\n", source);
        return 2;
    }
    FILE *to = fopen(destination, "wb");
    int ok = to != NULL;
    char buffer[4096];
    size_t got;
    while (ok && (got = fread(buffer, 1, sizeof buffer, from)) > 0)
        ok = fwrite(buffer, 1, got, to) == got;
    ok = ok && !ferror(from);
    fclose(from);
    if (!to || fclose(to) != 0 || !ok) {
        printf("wincopy: cannot write %s\n", destination);
        return 3;
    }
    return 0;
}
