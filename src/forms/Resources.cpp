/*
 * Guards Qt's resource registration with a static flag, so repeated calls do nothing.
 */
#include "Resources.h"

#include <QtCore/qglobal.h>

static void InitLivrixResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(livrix);
}

void InitLivrixResources()
{
    static bool done = false;
    if (!done) {
        InitLivrixResourcesOutsideNamespace();
        done = true;
    }
}
