#include "Unit5.h"

TAboutBox2 *AboutBox2 = nullptr;

TAboutBox2::TAboutBox2()
{
    SetCaption(QStringLiteral("Warning !!!"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(304, 180);
    SetFont(TFont::System());
    Label1 = new TLabel(this);
    Label1->SetBounds(24, 24, 249, 16);
    Label1->SetCaption(QStringLiteral("Label1"));
}
