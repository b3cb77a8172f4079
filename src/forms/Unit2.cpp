#include "Unit2.h"

TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox()
{
    SetCaption(QStringLiteral("Waiting For VARNEX!"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetScreenPlace(216, 183);
    SetClientSize(263, 119);
    SetFont(TFont::System());
}
