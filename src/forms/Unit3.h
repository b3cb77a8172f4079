#pragma once
// Unit3: the about box: the program's name, version, icon, copyright and contact lines.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox1 : public TForm {
public:
    TAboutBox1();

    TPanel *Panel1;      // the framed panel that holds everything but the button
    TBevel *Bevel1;      // the raised frame around the icon and the three lines beside it
    TImage *ProgramIcon; // the program's icon, top left
    TLabel *ProductName; // "GP2 Livrix"
    TLabel *Version;     // "Version" and the number
    TLabel *Copyright;   // the copyright line
    TMemo *Memo1;        // the red box with the contact address and the homepage
    TBitBtn *OKButton;   // the "OK" button

private:
    void BuildPanel();
};

extern TAboutBox1 *AboutBox1;
