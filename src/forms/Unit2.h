#pragma once
// Unit2: the wait window shown while the converter writes the temporary bitmap. It has no code of
// its own: however it is closed, the View command goes on to show the picture.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox : public TForm {
public:
    TAboutBox();

    TPanel *Panel1;
    TLabel *Label1;
    TBitBtn *OKButton;
};

extern TAboutBox *AboutBox;
