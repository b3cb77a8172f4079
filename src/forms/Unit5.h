#pragma once
// Unit5: the warning shown before Convert All.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TAboutBox2 : public TForm {
public:
    TAboutBox2();

    TLabel *Label1;
};

extern TAboutBox2 *AboutBox2;
