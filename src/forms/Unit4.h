#pragma once
// Unit4: the preferences dialog, where the user names the bitmap editor and the converter.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TBtnRightDlg : public TForm {
public:
    TBtnRightDlg();

    TBevel *Bevel1;     // the frame around the two paths
    TLabel *Label1;     // "Path Of BMP-Editor:"
    TLabel *Label2;     // "Path Of VARNEX:"
    TBitBtn *OKBtn;     // the "OK" button, enabled while both paths are filled
    TBitBtn *CancelBtn; // the "Cancel" button
    TEdit *Edit1;       // the bitmap editor's path
    TEdit *Edit2;       // the converter's path
    TButton *Button1;   // "Browse..." beside the editor's path
    TButton *Button2;   // "Browse..." beside the converter's path
    // Below the paths, only when the dialog opened by itself: the one line that says why.
    TLabel *ReasonLabel;

    // The line that says why the dialog opened by itself, shown below the described window, which
    // grows by it; an empty reason hides it and gives the window its described size.
    void SetReason(const QString &reason);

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
