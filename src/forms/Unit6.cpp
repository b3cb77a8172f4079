#include "Unit6.h"

#include "base/SysUtils.h"

TBtnRightDlg1 *BtnRightDlg1 = nullptr;

namespace {
const QString ExeMask = QStringLiteral("*.exe");
const QString AllFilesMask = QStringLiteral("*.*");
} // namespace

TBtnRightDlg1::TBtnRightDlg1()
{
    // The callers give the real caption before every showing.
    SetCaption(QStringLiteral("Dialog"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(388, 278);
    SetFont(TFont::SansSerif(-11, true));

    Bevel1 = new TBevel(this);
    Bevel1->SetBounds(8, 8, 281, 265);
    Bevel1->SetShape(bsFrame);

    BuildButtons();
    BuildFileSelection();
    BuildLabels();
}

void TBtnRightDlg1::ReadStartDirectory()
{
    // The file list would otherwise first read its directory when the dialog first comes up, and
    // write its mask over the file name the caller has just primed. The caller reads it before
    // priming, so that the first showing keeps the primed name like every later one; not at
    // start-up, where it would cost a second reading of the start directory.
    if (startDirectoryRead_)
        return;
    startDirectoryRead_ = true;
    try {
        FileListBox1->Update();
    } catch (const EInOutError &) {
        // The list stays empty; the main window reads and reports the same directory at start-up.
    }
}

void TBtnRightDlg1::BuildButtons()
{
    OKBtn = new TBitBtn(this);
    OKBtn->SetBounds(300, 8, 77, 27);
    OKBtn->SetKind(bkOK);
    OKBtn->SetTabOrder(0);
    OKBtn->SetEnabled(false);

    CancelBtn = new TBitBtn(this);
    CancelBtn->SetBounds(300, 64, 77, 27);
    CancelBtn->SetKind(bkCancel);
    CancelBtn->SetTabOrder(1);
}

void TBtnRightDlg1::BuildFileSelection()
{
    FileEdit1 = new TEdit(this);
    FileEdit1->SetBounds(16, 32, 121, 20);
    FileEdit1->SetText(ExeMask);
    FileEdit1->SetTabOrder(6);
    FileEdit1->OnChange = [this](TObject *s) { FileEdit1Change(s); };

    // The main window's commands work in the directory its own lists keep current; browsing here
    // for a program must never move it.
    FileListBox1 = new TFileListBox(this);
    FileListBox1->SetBounds(16, 64, 121, 153);
    FileListBox1->SetTabOrder(2);
    FileListBox1->SetChangesCurrentDirectory(false);
    FileListBox1->SetMask(ExeMask);
    FileListBox1->SetItemHeight(13);
    FileListBox1->SetShowGlyphs(false);
    FileListBox1->SetFileEdit(FileEdit1);

    DirectoryListBox1 = new TDirectoryListBox(this);
    DirectoryListBox1->SetBounds(144, 64, 137, 153);
    DirectoryListBox1->SetTabOrder(3);
    DirectoryListBox1->SetChangesCurrentDirectory(false);
    DirectoryListBox1->SetItemHeight(16);
    DirectoryListBox1->SetFileList(FileListBox1);

    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->SetBounds(144, 248, 137, 19);
    DriveComboBox1->SetTabOrder(4);
    DriveComboBox1->SetDirList(DirectoryListBox1);

    FilterComboBox1 = new TFilterComboBox(this);
    FilterComboBox1->SetBounds(16, 248, 121, 20);
    FilterComboBox1->SetTabOrder(5);
    FilterComboBox1->SetFilter(QStringLiteral("Exe Files (*.EXE)|*.exe|All Files   (*.*)|*.*"));
    FilterComboBox1->SetFileList(FileListBox1);
}

void TBtnRightDlg1::BuildLabels()
{
    Label1 = new TLabel(this);
    Label1->SetBounds(16, 232, 104, 13);
    Label1->SetCaption(QStringLiteral("&List Files Of Type:"));
    Label1->SetFocusControl(FilterComboBox1);

    Label2 = new TLabel(this);
    Label2->SetBounds(144, 232, 41, 13);
    Label2->SetCaption(QStringLiteral("&Drives:"));
    Label2->SetFocusControl(DriveComboBox1);

    Label3 = new TLabel(this);
    Label3->SetBounds(16, 16, 61, 13);
    Label3->SetCaption(QStringLiteral("&File Name:"));
    Label3->SetFocusControl(FileEdit1);
    // The file list under the field has no label of its own; the field's label names it too.
    Label3->AddNamedControl(FileListBox1);

    Label4 = new TLabel(this);
    Label4->SetBounds(144, 40, 102, 13);
    DirectoryListBox1->SetDirLabel(Label4);

    Label5 = new TLabel(this);
    Label5->SetBounds(176, 17, 56, 13);
    Label5->SetCaption(QStringLiteral("Director&y:"));
    Label5->SetFocusControl(DirectoryListBox1);
}

void TBtnRightDlg1::FileEdit1Change(TObject *)
{
    const QString name = FileEdit1->Text();
    OKBtn->SetEnabled(name != ExeMask && name != AllFilesMask && !name.isEmpty());
}
