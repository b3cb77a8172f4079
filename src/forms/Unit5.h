#pragma once
// Unit5: the warning shown before Convert All replaces every car file of the other type.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox2 : public TForm {
public:
    TAboutBox2();

    TPanel *Panel1;    // the framed panel around the warning text
    TLabel *Label1;    // the top line: which files are converted into which ("Converting All ...")
    TBevel *Bevel1;    // the raised frame around "Warning !!!" and the two lines under it
    TBitBtn *OKButton; // the "Continue" button
    TBitBtn *CancBtn;  // the "Cancel" button

private:
    void BuildPanel();
    void BuildButtons();
};

extern TAboutBox2 *AboutBox2;
