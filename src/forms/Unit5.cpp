#include "Unit5.h"

TAboutBox2 *AboutBox2 = nullptr;

namespace {
TLabel *StaticLabel(TPanel *panel, const QString &caption, int left, int top, int width, int height,
                    int fontHeight)
{
    auto *label = new TLabel(panel);
    label->SetBounds(left, top, width, height);
    label->SetFont(TFont::SansSerif(-fontHeight, true));
    label->SetCaption(caption);
    return label;
}

// A pressed button keeps the focus, so that the next showing of the window starts on it: Enter then
// presses the button the user chose last time.
void TakesFocusWhenPressed(TBitBtn *button)
{
    button->OnClick = [button](TObject *) { button->SetFocus(); };
}
} // namespace

TAboutBox2::TAboutBox2()
{
    SetCaption(QStringLiteral("Warning !!!"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(304, 180);
    SetFont(TFont::System());
    BuildPanel();
    BuildButtons();
    SetActiveControl(OKButton);
}

void TAboutBox2::BuildPanel()
{
    Panel1 = new TPanel(this);
    Panel1->SetBounds(8, 8, 289, 129);
    Panel1->SetTabOrder(0);
    Panel1->SetBevelInner(bvLowered);
    Panel1->SetBevelOuter(bvLowered);

    StaticLabel(Panel1, QStringLiteral("If you continue all existing car files"), 44, 88, 199, 13, 11);
    StaticLabel(Panel1, QStringLiteral("Warning !!!"), 100, 56, 87, 20, 16);
    StaticLabel(Panel1, QStringLiteral("will be overwritten."), 85, 100, 108, 13, 11)->SetWordWrap(true);

    // Its caption names the direction and is set before every showing.
    Label1 = new TLabel(Panel1);
    Label1->SetBounds(16, 16, 249, 16);
    Label1->SetAlignment(taCenter);
    Label1->SetCaption(QStringLiteral("Label1"));

    Bevel1 = new TBevel(Panel1);
    Bevel1->SetBounds(24, 48, 241, 73);
    Bevel1->SetShape(bsFrame);
    Bevel1->SetStyle(bsRaised);
}

void TAboutBox2::BuildButtons()
{
    OKButton = new TBitBtn(this);
    OKButton->SetBounds(32, 144, 82, 27);
    OKButton->SetTabOrder(1);
    OKButton->SetKind(bkOK);
    OKButton->SetCaption(QStringLiteral("Continue"));
    OKButton->SetFont(TFont::SansSerif(-11, true));
    OKButton->SetMargin(2);
    OKButton->SetSpacing(-1);
    TakesFocusWhenPressed(OKButton);

    // Not the window's cancel button: Esc must not dismiss the warning.
    CancBtn = new TBitBtn(this);
    CancBtn->SetBounds(192, 144, 81, 26);
    CancBtn->SetTabOrder(2);
    CancBtn->SetCaption(QStringLiteral("Cancel"));
    CancBtn->SetModalResult(mrCancel);
    TPicture exitGlyph;
    exitGlyph.LoadFromResource(QStringLiteral(":/buttons/exit.bmp"));
    CancBtn->SetGlyph(exitGlyph);
    CancBtn->SetNumGlyphs(2);
    CancBtn->SetMargin(2);
    CancBtn->SetSpacing(5);
    TakesFocusWhenPressed(CancBtn);
}
