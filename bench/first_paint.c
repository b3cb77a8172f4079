/* Waits for the first paint of a picture in a window, for bench/viewer_peers.sh.
 *
 *   first_paint NAME X Y WIDTH HEIGHT [TIMEOUT_MS]
 *
 * Polls the X server until a top-level window whose name contains NAME shows, in the rectangle
 * X, Y, WIDTH, HEIGHT of that window, at least 24 distinct colours that are not grey: a window
 * background, controls and text have fewer, the gradients of the benchmark's picture far more. Prints
 * the milliseconds from its own start to that moment; exits 1 on the timeout.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* The window's name: _NET_WM_NAME where the program sets it (some set only that), else WM_NAME. */
static int NameContains(Display *display, Window window, const char *name)
{
    Atom type;
    int format, found = 0;
    unsigned long count, after;
    unsigned char *text = NULL;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &text) == Success &&
        text) {
        found = strstr((const char *)text, name) != NULL;
        XFree(text);
        if (found)
            return 1;
    }
    char *title = NULL;
    if (XFetchName(display, window, &title) && title) {
        found = strstr(title, name) != NULL;
        XFree(title);
    }
    return found;
}

static Window FindNamed(Display *display, Window parent, const char *name)
{
    Window root, up, *children = NULL, found = 0;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (NameContains(display, children[i], name) &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        if (!found)
            found = FindNamed(display, children[i], name);
    }
    if (children)
        XFree(children);
    return found;
}

static int ColouredColours(Display *display, Window window, int x, int y, int width, int height)
{
    XImage *image = XGetImage(display, window, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    unsigned long seen[64];
    int distinct = 0;
    for (int py = 0; py < height && distinct < 64; py += 4)
        for (int px = 0; px < width && distinct < 64; px += 4) {
            const unsigned long pixel = XGetPixel(image, px, py);
            const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            if (r == g && g == b)
                continue;
            int known = 0;
            for (int i = 0; i < distinct && !known; ++i)
                known = seen[i] == pixel;
            if (!known)
                seen[distinct++] = pixel;
        }
    XDestroyImage(image);
    return distinct;
}

static int IgnoreErrors(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0; /* a window may vanish or not be viewable yet between two polls */
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: first_paint NAME X Y WIDTH HEIGHT [TIMEOUT_MS]\n");
        return 2;
    }
    const double start = Now();
    const double timeout = argc > 6 ? atof(argv[6]) : 20000;
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "first_paint: no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const int x = atoi(argv[2]), y = atoi(argv[3]), width = atoi(argv[4]), height = atoi(argv[5]);
    while (Now() - start < timeout) {
        const Window window = FindNamed(display, DefaultRootWindow(display), argv[1]);
        if (window && ColouredColours(display, window, x, y, width, height) >= 24) {
            printf("%.1f\n", Now() - start);
            return 0;
        }
    }
    fprintf(stderr, "first_paint: no picture in a window named '%s' within %.0f ms\n", argv[1], timeout);
    return 1;
}
