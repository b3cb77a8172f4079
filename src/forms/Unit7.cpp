/*
 * Builds a fixed-size dialog whose three buttons return the user's choice as a modal result. The
 * constructor creates the controls once; Prepare then loads the text, list and pictures for one
 * showing and decides what is visible. ShowCopy draws from the stored pictures and the check box
 * state, both from Prepare and on each click. Prepare belongs before every showing, because the
 * controls and pictures keep their last values.
 */
#include "Unit7.h"

#include <algorithm>

TPaletteDlg *PaletteDlg = nullptr;

namespace {
// The frame that the copy is scaled into.
constexpr int FrameLeft = 12;
constexpr int FrameTop = 88;
constexpr int FrameWidth = 416;
constexpr int FrameHeight = 176;

// Three buttons 130 wide at 12, 155 and 298 leave gaps of 13 and end at 428, flush with the
// frame's right edge (12 + 416).
TBitBtn *ChoiceButton(TForm *form, const QString &caption, int left, int tabOrder, int result)
{
    auto *button = new TBitBtn(form);
    button->SetBounds(left, 300, 130, 27);
    button->SetCaption(caption);
    button->SetTabOrder(tabOrder);
    button->SetModalResult(result);
    button->SetFont(TFont::SansSerif(-11, true));
    return button;
}
} // namespace

TPaletteDlg::TPaletteDlg()
{
    SetCaption(QStringLiteral("Car Palette"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(440, 338);
    SetFont(TFont::SansSerif(-11, false));

    Label1 = new TLabel(this);
    Label1->SetBounds(12, 10, 416, 72);
    Label1->SetWordWrap(true);

    Memo1 = new TMemo(this, TFont::SansSerif(-11, false));
    // The same rectangle as Image1; Prepare shows this one for a non-empty list and the image for
    // a non-empty copy.
    Memo1->SetBounds(FrameLeft, FrameTop, FrameWidth, FrameHeight);
    Memo1->SetReadOnly(true);
    Memo1->SetTabOrder(4);
    Memo1->SetAccessibleName(QStringLiteral("Cars whose bitmaps do not keep to their palette"));

    Image1 = new TImage(this);
    Image1->SetBounds(FrameLeft, FrameTop, FrameWidth, FrameHeight);
    Image1->SetStretch(true);
    Image1->SetAccessibleName(QStringLiteral("The copy in the car's palette"));

    CheckBox1 = new TCheckBox(this);
    CheckBox1->SetBounds(12, 270, 200, 17);
    CheckBox1->SetCaption(QStringLiteral("&Mark Changed Pixels"));
    CheckBox1->SetTabOrder(3);
    CheckBox1->OnClick = [this](TObject *s) { CheckBox1Click(s); };

    BuildButtons();
    SetActiveControl(CancBtn);
}

void TPaletteDlg::BuildButtons()
{
    CopyBtn = ChoiceButton(this, QStringLiteral("Convert &Copy"), 12, 0, mrYes);
    AsIsBtn = ChoiceButton(this, QStringLiteral("Convert &As It Is"), 155, 1, mrNo);
    CancBtn = ChoiceButton(this, QString(), 298, 2, mrCancel);
    CancBtn->SetKind(bkCancel);
}

void TPaletteDlg::Prepare(const QString &text, const QStringList &list, const TPicture &copy,
                          const TPicture &marked, bool copyOffered)
{
    Label1->SetCaption(text);
    Memo1->SetLines(list);
    Memo1->SetVisible(!list.isEmpty());
    // Both pictures are kept, since the check box switches between them after Prepare has
    // returned.
    copy_.Assign(copy);
    marked_.Assign(marked);
    const bool lookable = !copy.Empty();
    Image1->SetVisible(lookable);
    CheckBox1->SetVisible(lookable && !marked.Empty());
    // Cleared before ShowCopy reads it, so a tick from the previous showing does not carry over.
    CheckBox1->SetChecked(false);
    CopyBtn->SetVisible(copyOffered);
    CopyBtn->SetEnabled(copyOffered);
    ShowCopy();
    SetActiveControl(copyOffered ? static_cast<TControl *>(CopyBtn) : CancBtn);
}

void TPaletteDlg::CheckBox1Click(TObject *)
{
    ShowCopy();
}

void TPaletteDlg::ShowCopy()
{
    const TPicture &shown = CheckBox1->Checked() && !marked_.Empty() ? marked_ : copy_;
    Image1->AssignPicture(shown);
    // Leaves before the divisions by width and height below.
    if (shown.Empty())
        return;
    // Never larger than the picture itself, so that a small car is seen pixel for pixel.
    const double scale =
        std::min({1.0, double(FrameWidth) / shown.Width(), double(FrameHeight) / shown.Height()});
    // An 832 x 176 picture gets scale 0.5 and becomes 416 x 88, centred at top 132. The floor of 1
    // keeps a very flat one visible: 2000 x 2 would otherwise get height 0.
    const int width = std::max(1, int(shown.Width() * scale));
    const int height = std::max(1, int(shown.Height() * scale));
    Image1->SetBounds(FrameLeft + (FrameWidth - width) / 2, FrameTop + (FrameHeight - height) / 2, width,
                      height);
}
