#pragma once
// Unit6: the program-browse dialog.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TBtnRightDlg1 : public TForm {
public:
    TBtnRightDlg1();
};

extern TBtnRightDlg1 *BtnRightDlg1;
