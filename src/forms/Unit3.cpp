/*
 * Builds an about box whose texts and picture are set once, during construction. The constructor
 * makes the window, the panel and the button; BuildPanel fills the panel, so Panel1 has to exist
 * before it runs.
 */
#include "Unit3.h"

#include "LivrixVersion.h"

TAboutBox1 *AboutBox1 = nullptr;

namespace {
// Serves the button and the three labels; the memo needs white text on its red ground and makes
// its own font.
TFont LabelFont()
{
    return TFont::SansSerif(-11, true);
}
} // namespace

TAboutBox1::TAboutBox1()
{
    SetCaption(QStringLiteral("Livrix Info"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(298, 213);
    SetFont(TFont::System());

    Panel1 = new TPanel(this);
    Panel1->SetBounds(8, 8, 281, 161);
    Panel1->SetTabOrder(0);
    Panel1->SetBevelInner(bvRaised);
    Panel1->SetBevelOuter(bvLowered);
    BuildPanel();

    OKButton = new TBitBtn(this);
    OKButton->SetBounds(111, 178, 77, 27);
    OKButton->SetKind(bkOK);
    OKButton->SetTabOrder(1);
    OKButton->SetFont(LabelFont());
    SetActiveControl(OKButton);
}

void TAboutBox1::BuildPanel()
{
    // The frame goes in first so that it lies beneath the icon and the labels it frames.
    Bevel1 = new TBevel(Panel1);
    Bevel1->SetBounds(0, 0, 281, 57);
    Bevel1->SetStyle(bsRaised);

    ProgramIcon = new TImage(Panel1);
    ProgramIcon->SetBounds(20, 16, 32, 32);
    ProgramIcon->SetStretch(true);
    ProgramIcon->SetAutoSize(true);
    TPicture icon;
    // The :/ path names a compiled-in resource, so InitLivrixResources has to run before this
    // window is built.
    icon.LoadFromResource(QStringLiteral(":/icons/livrix.bmp"));
    ProgramIcon->AssignPicture(icon);
    ProgramIcon->SetAccessibleName(QStringLiteral("Livrix icon"));

    ProductName = new TLabel(Panel1);
    ProductName->SetBounds(88, 16, 75, 13);
    ProductName->SetCaption(QStringLiteral("GP2 Livrix"));
    ProductName->SetFont(LabelFont());

    Version = new TLabel(Panel1);
    Version->SetBounds(176, 16, 65, 13);
    // The macro has to be a string literal, because the compiler joins it to the text before it.
    Version->SetCaption(QStringLiteral("Version " LIVRIX_VERSION));
    Version->SetFont(LabelFont());

    Copyright = new TLabel(Panel1);
    Copyright->SetBounds(88, 36, 187, 13);
    Copyright->SetCaption(QStringLiteral("Copyright (c) 2026 Livrix Team"));
    Copyright->SetFont(LabelFont());

    Memo1 = new TMemo(Panel1, TFont::SansSerif(-11, true, Qt::white));
    Memo1->SetBounds(4, 58, 273, 99);
    Memo1->SetTabOrder(0);
    Memo1->SetReadOnly(true);
    Memo1->SetColor(Qt::red);
    Memo1->SetAccessibleName(QStringLiteral("Contact and homepage"));
    // The empty string makes the blank line between the contact and the homepage.
    Memo1->SetLines({QStringLiteral("Contact:"), QStringLiteral("livrix@example.org"), QString(),
                     QStringLiteral("Livrix Homepage:"), QStringLiteral("https://livrix.example.org/")});
}
