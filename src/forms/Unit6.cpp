#include "Unit6.h"

TBtnRightDlg1 *BtnRightDlg1 = nullptr;

TBtnRightDlg1::TBtnRightDlg1()
{
    SetCaption(QStringLiteral("Dialog"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(388, 278);
    SetFont(TFont::SansSerif(-11, true));
}
