#pragma once
// Unit1: the bitmap viewer.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    TForm1();
};

extern TForm1 *Form1;

// What the View command hands to the viewer, and the natural size of the picture last shown.
extern QString ViewerFile;
extern QString ViewerSourceName;
extern int16_t ImageHeight;
extern int16_t ImageWidth;
