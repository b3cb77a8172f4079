#pragma once
// Unit7: the palette check's box, shown before a bitmap is converted into a car file whose palette
// it does not keep to: what is wrong, the copy laid out in the car's palette to look at, and the
// choice between converting that copy, converting the bitmap as it is, and cancelling.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TPaletteDlg : public TForm {
public:
    TPaletteDlg();

    TLabel *Label1;       // what is wrong, and what the copy changes, in a sentence or two
    TMemo *Memo1;         // Convert All: one line for each car that fails
    TImage *Image1;       // the copy, scaled into its frame
    TCheckBox *CheckBox1; // "Mark Changed Pixels": the copy's changed pixels in the marking colour
    TBitBtn *CopyBtn;     // "Convert Copy": modal result Yes
    TBitBtn *AsIsBtn;     // "Convert As It Is": modal result No
    TBitBtn *CancBtn;     // "Cancel"

    // Sets the box up for one showing: the text, the list (empty: none), and the copy as it is and
    // with its changes marked (empty pictures: no copy to look at). Without `copyOffered` only
    // "Convert As It Is" and "Cancel" are offered.
    void Prepare(const QString &text, const QStringList &list, const TPicture &copy, const TPicture &marked,
                 bool copyOffered);
    void CheckBox1Click(TObject *sender);

private:
    void BuildButtons();
    // Shows the copy in the frame, its sides kept in proportion.
    void ShowCopy();

    TPicture copy_;
    TPicture marked_;
};

extern TPaletteDlg *PaletteDlg;
