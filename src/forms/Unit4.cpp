#include "Unit4.h"

TBtnRightDlg *BtnRightDlg = nullptr;

TBtnRightDlg::TBtnRightDlg()
{
    SetCaption(QStringLiteral("Livrix Preferences"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetCenterOnEveryShow(true);
    SetClientSize(366, 126);
    SetFont(TFont::SansSerif(-11, true));
    Edit1 = new TEdit(this);
    Edit1->SetBounds(16, 32, 121, 20);
    Edit2 = new TEdit(this);
    Edit2->SetBounds(16, 84, 121, 20);
}
