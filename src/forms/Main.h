#pragma once
// The main window: the file selection, the selection evaluation and the commands.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "FileCtrl.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <QString>
#include <cstdint>
#include <functional>

class TFileCtrls : public TForm {
public:
    TFileCtrls();
    // The window's font, which its controls keep unless their own is described.
    static TFont WindowFont() { return TFont::SansSerif(-11, true); }

    // The controls, named as in the window description; what each one is on the screen:
    TBevel *Bevel1;                       // the raised band across the top, behind the command buttons
    TBevel *Bevel2;                       // the sunken frame around the file selection
    TBevel *Bevel3;                       // the sunken frame around the preview
    TImage *Image1;                       // the bitmap preview (the placeholder while no bitmap is selected)
    TBitBtn *BitBtn3;                     // the "View Image" button
    TBitBtn *BitBtn7;                     // never shown: holds the preview's placeholder picture
    TBitBtn *BitBtn1;                     // the "Convert Image" button
    TCheckBox *CheckBox1;                 // the "Overwrite Existing Files" check box
    TBitBtn *BitBtn6;                     // the "Convert All" button
    TLabel *Label2;                       // "Source File Name:" (Alt+S goes to the file list)
    TEdit *FileEdit;                      // the Source File Name field: the selected file, else the mask
    TLabel *Label5;                       // "Destination File Name:"
    TEdit *Edit1;                         // the Destination File Name field in JAM mode
    TComboBox *ComboBox1;                 // the Destination File Name in BMP mode, with the car file names
    TLabel *Label3;                       // "Directories:"
    TFileListBox *FileListBox1;           // the file list under the Source File Name field
    TDirectoryListBox *DirectoryListBox1; // the directory list
    TLabel *PathLabel;                    // the shown directory, under the directory list
    TLabel *Label1;                       // "List Files of Type:"
    TFilterComboBox *FilterComboBox1;     // the file-type list: "JAM Files" or "BMP Files"
    TLabel *Label4;                       // "Drives:"
    TDriveComboBox *DriveComboBox1;       // the drive list
    TGroupBox *GroupBox1;                 // the box at the right around the bitmap editor's controls
    TLabel *Label7;                       // "File To Edit:"
    TEdit *Edit3;                         // the File To Edit field
    TBitBtn *BitBtn2;                     // the "Start BMP-Editor" button
    TBitBtn *BitBtn5;                     // the "Preferences" button
    TBitBtn *BitBtn4;                     // the "About Livrix" button
    TBitBtn *CancBtn;                     // the "Exit" button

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
    // Why the preferences open by themselves: the line they show for it.
    static QString MissingPathsReason();
    void BitBtn4Click(TObject *sender);
    void CancBtnClick(TObject *sender);

private:
    void BuildControls();
    void BuildCommandButtons();
    void BuildFileSelection();
    void BuildEditorGroup();
    void BindEvents();
    void SayNoBitmapToEdit();
    static bool ConverterIsSet();
    // Shows the warning before Convert All and starts the batch program on Continue; from bitmaps
    // (`bitmapDirectory` not empty) after the palette check of the bitmaps there.
    void ConfirmConvertAll(const QString &caption, const QString &program, const QString &parameters,
                           const QString &bitmapDirectory = QString());
    // The View command's conversion of the JAM file `source` (as the user named it) into the temporary
    // bitmap, with the wait window. True when the viewer is to show the result.
    bool ConvertForViewing(const QString &source);
    // Shows the wait window until the user closes it once the conversion has ended, or the conversion
    // ends it; while `running` holds, a close only says that it waits, and a further one calls
    // `askAboutIt`. Returns how the window ended.
    static int WaitForConversion(const std::function<bool()> &running,
                                 const std::function<void()> &askAboutIt);
    // Shows the preferences with the two paths, an empty one filled with what this machine offers;
    // on OK takes the edited paths. True on OK.
    bool EditPreferences();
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
