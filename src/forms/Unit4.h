#pragma once
// Unit4: the preferences dialog.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TBtnRightDlg : public TForm {
public:
    TBtnRightDlg();

    TEdit *Edit1;
    TEdit *Edit2;
};

extern TBtnRightDlg *BtnRightDlg;
