#pragma once
// Unit3: the about box.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox1 : public TForm {
public:
    TAboutBox1();
};

extern TAboutBox1 *AboutBox1;
