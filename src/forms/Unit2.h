#pragma once
// Unit2: the wait window shown while the converter writes the temporary bitmap. However it is
// closed, the View command goes on to show the picture, but not before the converter has ended: while
// the View command says that it still runs, OK and the window's close only say that it waits.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <functional>

class TAboutBox : public TForm {
public:
    TAboutBox();

    TPanel *Panel1;    // the framed panel around the text
    TLabel *Label1;    // "Click OK To View Image:"
    TBitBtn *OKButton; // the "OK" button

    // While this holds, the window does not end: OnHeld runs in place of the ending, and the window
    // ends at the next ending once it no longer holds. Empty: every ending ends it.
    std::function<bool()> HoldWhile;
    std::function<void()> OnHeld;
    void SetModalResult(int result) override;
};

// The label's text while the window waits for the converter after an OK.
extern const QString StillConvertingCaption;

extern TAboutBox *AboutBox;
