#pragma once
// Unit4: the preferences dialog, where the user names the bitmap editor and the converter.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TBtnRightDlg : public TForm {
public:
    TBtnRightDlg();

    TBevel *Bevel1;
    TLabel *Label1, *Label2;
    TBitBtn *OKBtn, *CancelBtn;
    // Edit1 holds the bitmap editor's path, Edit2 the converter's.
    TEdit *Edit1;
    TEdit *Edit2;
    TButton *Button1, *Button2;

    // OK may be pressed only while both paths are filled.
    void Edit1Change(TObject *sender);
    // Browse for the bitmap editor (Button1) or the converter (Button2).
    void Button1Click(TObject *sender);
    void Button2Click(TObject *sender);

private:
    void BuildControls();
    void BindEvents();
    // Primes the browse dialog with the edit's path, shows it, and on OK writes the choice back.
    void BrowseFor(TEdit *edit, const QString &caption);
};

extern TBtnRightDlg *BtnRightDlg;
