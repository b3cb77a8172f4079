/*
 * Counts the open waits, so that the cursor is set only when the count leaves zero and restored
 * only when it returns there.
 */
#include "BusySign.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
int waits = 0;

QGuiApplication *GuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance());
}
} // namespace

namespace BusySign {

void Begin()
{
    if (waits++ == 0 && GuiApplication())
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

void End()
{
    // An End without a matching Begin must not drive the count below zero.
    if (waits == 0)
        return;
    if (--waits == 0 && GuiApplication())
        QGuiApplication::restoreOverrideCursor();
}

bool Shown()
{
    return waits > 0;
}

} // namespace BusySign
