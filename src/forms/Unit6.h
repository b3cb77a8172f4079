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

    TBevel *Bevel1;                       // the frame around the file selection
    TLabel *Label1;                       // "List Files Of Type:"
    TLabel *Label2;                       // "Drives:"
    TLabel *Label3;                       // "File Name:"
    TLabel *Label4;                       // the shown directory, above the directory list
    TLabel *Label5;                       // "Directory:"
    TBitBtn *OKBtn;                       // the "OK" button, enabled while the field names a file, not a mask
    TBitBtn *CancelBtn;                   // the "Cancel" button
    TEdit *FileEdit1;                     // the File Name field
    TFileListBox *FileListBox1;           // the file list under the File Name field
    TDirectoryListBox *DirectoryListBox1; // the directory list
    TDriveComboBox *DriveComboBox1;       // the drive list
    TFilterComboBox *FilterComboBox1;     // the file-type list: programs or all files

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
