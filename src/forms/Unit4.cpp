/*
 * Lets the user fill in two program paths, by typing or through the browse dialog. The constructor
 * creates the controls and then binds their events; from then on a change in either edit, or the
 * activation of the window, decides whether OK is enabled. Both Browse buttons run the same
 * routine, which borrows the shared dialog BtnRightDlg1, so that dialog must exist before either
 * is pressed.
 */
#include "Unit4.h"

#include "Names.h"
#include "Unit6.h"
#include "base/SysUtils.h"

TBtnRightDlg *BtnRightDlg = nullptr;

namespace {
// The size without the reason line; SetReason measures its growth from here and returns to it.
constexpr int DescribedClientWidth = 366;
constexpr int DescribedClientHeight = 126;

void DialogButton(TBitBtn *button, TBitBtnKind kind, int top, int tabOrder)
{
    button->SetBounds(280, top, 77, 27);
    button->SetKind(kind);
    button->SetTabOrder(tabOrder);
    button->SetMargin(2);
    button->SetSpacing(-1);
}
} // namespace

TBtnRightDlg::TBtnRightDlg()
{
    SetCaption(QStringLiteral("Livrix Preferences"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetCenterOnEveryShow(true);
    SetClientSize(DescribedClientWidth, DescribedClientHeight);
    SetFont(TFont::SansSerif(-11, true));
    // The controls come first, because BindEvents dereferences the edits and buttons created here.
    BuildControls();
    BindEvents();
}

void TBtnRightDlg::BuildControls()
{
    Bevel1 = new TBevel(this);
    Bevel1->SetBounds(8, 8, 261, 109);
    Bevel1->SetShape(bsFrame);

    Label1 = new TLabel(this);
    Label1->SetBounds(16, 16, 115, 13);
    Label1->SetCaption(QStringLiteral("Path Of BMP-Editor:"));

    Label2 = new TLabel(this);
    Label2->SetBounds(16, 68, 100, 13);
    Label2->SetCaption(QStringLiteral("Path Of VARNEX:"));

    OKBtn = new TBitBtn(this);
    DialogButton(OKBtn, bkOK, 16, 0);
    // Both edits start empty, so OK starts disabled until Edit1Change finds text in each.
    OKBtn->SetEnabled(false);

    CancelBtn = new TBitBtn(this);
    DialogButton(CancelBtn, bkCancel, 80, 1);

    Edit1 = new TEdit(this);
    Edit1->SetBounds(16, 32, 121, 20);
    Edit1->SetTabOrder(2);
    Edit1->SetHint(QStringLiteral("Enter The Path Of Your Favorit BMP-Editor, Or Browse For It!"));
    Label1->AddNamedControl(Edit1);

    Edit2 = new TEdit(this);
    Edit2->SetBounds(16, 84, 121, 20);
    Edit2->SetTabOrder(3);
    Edit2->SetHint(QStringLiteral("Enter The Path Of VARNEX.EXE, Or Browse For It!"));
    Label2->AddNamedControl(Edit2);

    Button1 = new TButton(this);
    Button1->SetBounds(160, 32, 89, 21);
    Button1->SetCaption(QStringLiteral("Browse..."));
    Button1->SetTabOrder(4);
    // Two buttons read alike; the name says which path each one browses for.
    Button1->SetAccessibleName(QStringLiteral("Browse for the BMP-Editor"));

    Button2 = new TButton(this);
    Button2->SetBounds(160, 84, 89, 21);
    Button2->SetCaption(QStringLiteral("Browse..."));
    Button2->SetTabOrder(5);
    Button2->SetAccessibleName(QStringLiteral("Browse for VARNEX"));

    ReasonLabel = new TLabel(this);
    // The label starts at 126 + 2 = 128, below the normal client area, so it needs the taller
    // window that SetReason gives.
    ReasonLabel->SetBounds(8, DescribedClientHeight + 2, 350, 16);
    ReasonLabel->SetFont(TFont::SansSerif(-11, false));
    ReasonLabel->SetVisible(false);
}

void TBtnRightDlg::SetReason(const QString &reason)
{
    ReasonLabel->SetCaption(reason);
    ReasonLabel->SetVisible(!reason.isEmpty());
    // With a reason the height is 126 + 22 = 148; the label spans 128 to 144, which leaves 4
    // pixels under it.
    SetClientSize(DescribedClientWidth,
                  reason.isEmpty() ? DescribedClientHeight : DescribedClientHeight + 22);
}

void TBtnRightDlg::BindEvents()
{
    // Every showing makes the dialog the active window, so OK reflects the primed paths at once.
    OnActivate = [this](TObject *s) { Edit1Change(s); };
    Edit1->OnChange = [this](TObject *s) { Edit1Change(s); };
    Edit2->OnChange = [this](TObject *s) { Edit1Change(s); };
    Button1->OnClick = [this](TObject *s) { Button1Click(s); };
    Button2->OnClick = [this](TObject *s) { Button2Click(s); };
}

void TBtnRightDlg::Edit1Change(TObject *)
{
    // Only emptiness is tested: a path to a file that does not exist also enables OK.
    OKBtn->SetEnabled(!Edit1->Text().isEmpty() && !Edit2->Text().isEmpty());
}

void TBtnRightDlg::Button1Click(TObject *)
{
    BrowseFor(Edit1, QStringLiteral("Browse For BMP-Editor..."));
}

void TBtnRightDlg::Button2Click(TObject *)
{
    BrowseFor(Edit2, QStringLiteral("Browse For VARNEX..."));
}

void TBtnRightDlg::BrowseFor(TEdit *edit, const QString &caption)
{
    const QString path = edit->Text();
    // This has to precede the priming below, since the file list's first reading writes its mask
    // over the file name.
    BtnRightDlg1->ReadStartDirectory();
    BtnRightDlg1->SetCaption(caption);
    // A bare name leaves the browse dialog where it was last left. A directory that does not exist
    // raises here, before the dialog is shown, and the edit keeps its text.
    const QString directory = Names::DirectoryPart(path);
    if (!directory.isEmpty())
        BtnRightDlg1->DirectoryListBox1->SetDirectory(directory);
    // Set after the directory, as a file list that reads a new directory can replace this text
    // with its mask.
    BtnRightDlg1->FileEdit1->SetText(Names::FilePart(path));
    if (BtnRightDlg1->ShowModal() != mrOk)
        return;
    // Directory "/usr/bin" and name "gimp" give "/usr/bin/gimp"; WithSlash supplies the separator.
    const QString chosen =
        Names::WithSlash(BtnRightDlg1->DirectoryListBox1->Directory()) + BtnRightDlg1->FileEdit1->Text();
    edit->SetText(ShortString(chosen));
}
