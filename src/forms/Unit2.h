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

    TPanel *Panel1;    // the framed panel around the text
    TLabel *Label1;    // "Click OK To View Image:"
    TBitBtn *OKButton; // the "OK" button
};

extern TAboutBox *AboutBox;
