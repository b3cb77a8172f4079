/* A converter for the tests of Windows programs under Wine that never ends: it asks its question on
   standard output, as an old converter asks before it overwrites, and then waits for ever. */
#include <stdio.h>
#include <windows.h>

int main(void)
{
    printf("Overwrite (Y/N)?\n");
    fflush(stdout);
    for (;;)
        Sleep(1000);
}
