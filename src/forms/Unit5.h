#pragma once
// Unit5: the warning shown before Convert All replaces every car file of the other type.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox2 : public TForm {
public:
    TAboutBox2();

    TPanel *Panel1;
    TLabel *Label1;
    TBevel *Bevel1;
    TBitBtn *OKButton;
    TBitBtn *CancBtn;

private:
    void BuildPanel();
    void BuildButtons();
};

extern TAboutBox2 *AboutBox2;
