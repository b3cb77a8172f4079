#pragma once
// Unit3: the about box: the program's name, version, icon, copyright and contact lines.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox1 : public TForm {
public:
    TAboutBox1();

    TPanel *Panel1;
    TBevel *Bevel1;
    TImage *ProgramIcon;
    TLabel *ProductName, *Version, *Copyright;
    TMemo *Memo1;
    TBitBtn *OKButton;

private:
    void BuildPanel();
};

extern TAboutBox1 *AboutBox1;
