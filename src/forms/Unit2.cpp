/*
 * Builds the wait window and decides when it may end. A request to end arrives as a modal result;
 * SetModalResult passes it on to TForm or, while HoldWhile returns true, runs OnHeld in its place.
 */
#include "Unit2.h"

TAboutBox *AboutBox = nullptr;
const QString StillConvertingCaption = QStringLiteral("Still Converting, Wait...");

TAboutBox::TAboutBox()
{
    SetCaption(QStringLiteral("Waiting For VARNEX!"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetScreenPlace(216, 183);
    SetClientSize(263, 119);
    SetFont(TFont::System());

    Panel1 = new TPanel(this);
    Panel1->SetBounds(16, 8, 233, 57);
    Panel1->SetTabOrder(0);
    Panel1->SetBevelInner(bvRaised);
    Panel1->SetBevelOuter(bvLowered);

    Label1 = new TLabel(Panel1);
    Label1->SetBounds(32, 16, 169, 16);
    Label1->SetCaption(QStringLiteral("Click OK To View Image:"));

    // The one button, and no cancel button: Esc leaves the window up.
    OKButton = new TBitBtn(this);
    OKButton->SetBounds(96, 80, 77, 27);
    OKButton->SetTabOrder(1);
    OKButton->SetKind(bkOK);
    OKButton->SetFont(TFont::SansSerif(-11, true));
    OKButton->SetMargin(2);
    OKButton->SetSpacing(-1);

    SetActiveControl(OKButton);
}

void TAboutBox::SetModalResult(int result)
{
    // mrNone goes through even while held, and an empty HoldWhile is tested first because calling
    // an empty std::function throws.
    if (result != mrNone && HoldWhile && HoldWhile()) {
        if (OnHeld)
            OnHeld();
        // The held result is dropped, not remembered, so another request must come after the hold
        // ends.
        return;
    }
    TForm::SetModalResult(result);
}
