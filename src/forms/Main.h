#pragma once
// The main window: the file selection, the selection evaluation and the commands.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "FileCtrl.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <QString>
#include <cstdint>

class TFileCtrls : public TForm {
public:
    TFileCtrls();
    // The window's font, which its controls keep unless their own is described.
    static TFont WindowFont() { return TFont::SansSerif(-11, true); }

    TBevel *Bevel1, *Bevel2, *Bevel3;
    TImage *Image1;
    TBitBtn *BitBtn3, *BitBtn7, *BitBtn1;
    TCheckBox *CheckBox1;
    TBitBtn *BitBtn6;
    TLabel *Label2;
    TEdit *FileEdit;
    TLabel *Label5;
    TEdit *Edit1;
    TComboBox *ComboBox1;
    TLabel *Label3;
    TFileListBox *FileListBox1;
    TDirectoryListBox *DirectoryListBox1;
    TLabel *PathLabel;
    TLabel *Label1;
    TFilterComboBox *FilterComboBox1;
    TLabel *Label4;
    TDriveComboBox *DriveComboBox1;
    TGroupBox *GroupBox1;
    TLabel *Label7;
    TEdit *Edit3;
    TBitBtn *BitBtn2, *BitBtn5, *BitBtn4, *CancBtn;

    // The selection evaluation and its companions.
    void FileEditChange(TObject *sender);
    void AllesBeimAlten(TObject *sender);
    void FileListBox1Change(TObject *sender);
    void EditorTextChange(TObject *sender);
    void FileEditKeyPress(TObject *sender, QChar &key);

    // The settings file.
    void ReadIni(TObject *sender);
    void SaveToIni();
    void WriteString();

    // The commands.
    void OkButtonClick(TObject *sender);
    void BitBtn6Click(TObject *sender);
    void BitBtn3Click(TObject *sender);
    void EditJam(TObject *sender);
    void BitBtn5Click(TObject *sender);
    void AllesDa(TObject *sender);
    void BitBtn4Click(TObject *sender);
    void CancBtnClick(TObject *sender);

private:
    void BuildControls();
    void BuildCommandButtons();
    void BuildFileSelection();
    void BuildEditorGroup();
    void BindEvents();
    // Shows the warning before Convert All and starts the batch program on Continue.
    void ConfirmConvertAll(const QString &caption, const QString &program, const QString &parameters);
    // The View command's conversion of the JAM file `source` (as a parameter item) into the temporary
    // bitmap, with the wait window. True when the viewer is to show the result.
    bool ConvertForViewing(const QString &source);
    // Shows the preferences with the two paths, an empty one filled with what this machine offers when
    // `proposeMissing`; on OK takes the edited paths. True on OK.
    bool EditPreferences(bool proposeMissing);
    // Fills each empty edit of the preferences with the program found for it, if any.
    void ProposeMissingPaths();
};

extern TFileCtrls *FileCtrls;

// Shared values of the main window's unit, living for the whole run.
extern QString ConverterPath;
extern QString EditorPath;
extern QString Jam2BmpProgram;
extern QString Bmp2JamProgram;
extern int16_t RestrictionLimit;
extern QString ConverterParams;
extern QString EditorParams;
extern QString ViewBitmap;

// The settings file's name: a bare name, kept in the settings directory.
extern const QString SettingsFileName;

// The car file names offered as destinations.
QStringList CarFileNames();

// Empties the shared values, as at the start of the program (for the tests).
void ResetMainUnitValues();
