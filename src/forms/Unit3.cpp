#include "Unit3.h"

TAboutBox1 *AboutBox1 = nullptr;

TAboutBox1::TAboutBox1()
{
    SetCaption(QStringLiteral("Livrix Info"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(298, 213);
    SetFont(TFont::System());
}
