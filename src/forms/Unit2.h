#pragma once
// Unit2: the wait window shown while the converter writes the temporary bitmap.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox : public TForm {
public:
    TAboutBox();
};

extern TAboutBox *AboutBox;
