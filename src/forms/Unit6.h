#pragma once
// Unit6: the program-browse dialog. The preferences dialog primes it (caption, directory, file
// name), shows it modally and on OK reads the chosen directory and file name back.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "FileCtrl.h"
#include "Forms.h"
#include "StdCtrls.h"

class TBtnRightDlg1 : public TForm {
public:
    TBtnRightDlg1();

    TBevel *Bevel1;
    TLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    TBitBtn *OKBtn, *CancelBtn;
    TEdit *FileEdit1;
    TFileListBox *FileListBox1;
    TDirectoryListBox *DirectoryListBox1;
    TDriveComboBox *DriveComboBox1;
    TFilterComboBox *FilterComboBox1;

    // OK may be pressed only while the edit names something other than one of the two masks.
    void FileEdit1Change(TObject *sender);

    // Reads the start directory into the file list, once, before the caller primes the dialog for
    // its first showing (see the source for why).
    void ReadStartDirectory();

private:
    void BuildButtons();
    void BuildFileSelection();
    void BuildLabels();
    bool startDirectoryRead_ = false;
};

extern TBtnRightDlg1 *BtnRightDlg1;
