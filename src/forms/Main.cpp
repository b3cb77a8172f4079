/*
 * Builds the main window and turns its selections into program starts. The constructor creates the
 * controls and then binds the events; ReadIni fills the shared paths, and AllesDa asks for those
 * still empty when the window is activated. Selection changes meet in FileEditChange, which
 * derives the destination name, the preview, the file to edit and the state of the buttons. The
 * commands read those controls back, have ConverterCall build the parameters and start the program
 * through RunProgram or PaletteGuard. Closing the window writes the paths and the overwrite choice
 * back to the settings.
 */
#include "Main.h"

#include "Application.h"
#include "ConverterCall.h"
#include "Launcher.h"
#include "Names.h"
#include "PaletteGuard.h"
#include "Proposals.h"
#include "TestSeam.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "base/SysUtils.h"
#include "base/VisibleText.h"
#include "settings/IniFiles.h"
#include "start/ShellApi.h"

#include <memory>

TFileCtrls *FileCtrls = nullptr;

// An empty path means "not set": ConverterIsSet, EditorTextChange and AllesDa test for just that.
// ReadIni fills both paths, and afterwards only a confirmed EditPreferences changes them.
QString ConverterPath;
QString EditorPath;
QString Jam2BmpProgram;
QString Bmp2JamProgram;
// The longest estimated batch command line that Convert All accepts, in characters; ReadIni
// replaces the zero.
int16_t RestrictionLimit = 0;
QString ConverterParams;
QString EditorParams;
// The bitmap to show next: the selected file itself in BMP mode, the converter's temporary output
// in JAM mode. BitBtn3Click hands it on to the viewer.
QString ViewBitmap;

const QString SettingsFileName = QStringLiteral("Livrix.INI");

namespace {
// Each mask has two uses: it is the filter's value, and as the text of FileEdit or Edit3 it means
// that no file is chosen. The comparisons are exact, so the spelling must match the filter text
// set in BuildFileSelection.
const QString JamMask = QStringLiteral("*.jam");
const QString BmpMask = QStringLiteral("*.bmp");
constexpr int16_t SW_SHOW = 5;

TPicture Resource(const QString &path)
{
    TPicture picture;
    picture.LoadFromResource(path);
    return picture;
}

void Glyph(TBitBtn *button, const QString &path, int numGlyphs, int margin, int spacing)
{
    button->SetGlyph(Resource(path));
    button->SetNumGlyphs(numGlyphs);
    button->SetMargin(margin);
    button->SetSpacing(spacing);
}

// Twelve characters hold a full DOS name, eight plus the dot plus three: WILLIAMS.JAM fits
// exactly. ComboBox1 is no TEdit and sets the same limit itself.
void FileNameEdit(TEdit *edit)
{
    edit->SetMaxLength(12);
    edit->SetOEMConvert(true);
}
} // namespace

// The fixed set of car files, used twice: as the destinations offered in BMP mode and as the names
// that Convert All checks for letter-case twins.
QStringList CarFileNames()
{
    return {"BENETTON.JAM", "FERRARI.JAM", "FOOTWORK.JAM", "JORDAN.JAM",  "LARROUS.JAM",
            "LIGIER.JAM",   "LOTUS.JAM",   "MCLAREN.JAM",  "MINARDI.JAM", "PACIFIC.JAM",
            "SAUBER.JAM",   "SIMTEK.JAM",  "TYRRELL.JAM",  "WILLIAMS.JAM"};
}

// Puts the values shared through this unit back to their state at program start, so that one test
// does not see another's paths or parameters. A new shared value needs its line here too. The
// window pointer is left alone.
void TestSeam::ResetMainUnitValues()
{
    ConverterPath.clear();
    EditorPath.clear();
    Jam2BmpProgram.clear();
    Bmp2JamProgram.clear();
    RestrictionLimit = 0;
    ConverterParams.clear();
    EditorParams.clear();
    ViewBitmap.clear();
}

// ---------------------------------------------------------------------------------------------
// The window description

TFileCtrls::TFileCtrls()
{
    SetCaption(QStringLiteral("GP2 Livrix"));
    SetBorderStyle(bsDialog);
    SetScreenPlace(85, 90);
    SetClientSize(487, 348);
    SetFont(WindowFont());
    // The controls must exist before BindEvents reaches through their pointers. Binding last also
    // means that the initial texts and masks are set while no handler is attached, so building the
    // window runs no evaluation.
    BuildControls();
    BindEvents();
}

void TFileCtrls::BuildControls()
{
    Bevel1 = new TBevel(this);
    Bevel1->SetBounds(0, 0, 481, 65);
    Bevel1->SetStyle(bsRaised);
    Bevel2 = new TBevel(this);
    Bevel2->SetBounds(0, 64, 321, 281);
    Bevel3 = new TBevel(this);
    Bevel3->SetBounds(4, 8, 69, 50);

    Image1 = new TImage(this);
    Image1->SetBounds(8, 12, 64, 41);
    Image1->SetStretch(true);
    // BitBtn7 holds the same picture as its glyph, and FileEditChange takes it from there to reset
    // the preview.
    Image1->AssignPicture(Resource(QStringLiteral(":/pictures/placeholder.bmp")));
    Image1->SetAccessibleName(QStringLiteral("Bitmap preview"));

    BuildCommandButtons();
    BuildFileSelection();
    BuildEditorGroup();

    BitBtn5 = new TBitBtn(this);
    BitBtn5->SetBounds(328, 188, 141, 25);
    BitBtn5->SetCaption(QStringLiteral("Preferences"));
    BitBtn5->SetTabOrder(13);
    Glyph(BitBtn5, QStringLiteral(":/buttons/gears.bmp"), 2, 5, 20);

    BitBtn4 = new TBitBtn(this);
    BitBtn4->SetBounds(328, 240, 141, 25);
    BitBtn4->SetCaption(QStringLiteral("About Livrix"));
    BitBtn4->SetTabOrder(12);
    Glyph(BitBtn4, QStringLiteral(":/buttons/car.bmp"), 1, -1, 4);

    CancBtn = new TBitBtn(this);
    CancBtn->SetBounds(328, 311, 143, 26);
    CancBtn->SetCaption(QStringLiteral("Exit"));
    CancBtn->SetTabOrder(8);
    Glyph(CancBtn, QStringLiteral(":/buttons/exit.bmp"), 2, 2, 40);
}

void TFileCtrls::BuildCommandButtons()
{
    BitBtn3 = new TBitBtn(this);
    BitBtn3->SetBounds(76, 8, 73, 25);
    BitBtn3->SetCaption(QStringLiteral("View Image"));
    BitBtn3->SetTabOrder(9);
    // Off until FileEditChange sees a real file name; Convert Image starts the same way.
    BitBtn3->SetEnabled(false);
    BitBtn3->SetHint(QStringLiteral("View Source File Full-Sized"));

    // Never seen: it only holds the placeholder picture that the evaluation copies into the preview.
    BitBtn7 = new TBitBtn(this);
    BitBtn7->SetBounds(80, 36, 49, 17);
    BitBtn7->SetCaption(QStringLiteral("BitBtn7"));
    BitBtn7->SetTabOrder(15);
    BitBtn7->SetVisible(false);
    BitBtn7->SetEnabled(false);
    BitBtn7->SetGlyph(Resource(QStringLiteral(":/pictures/placeholder.bmp")));
    BitBtn7->HideFromUsers();

    BitBtn1 = new TBitBtn(this);
    BitBtn1->SetBounds(168, 8, 143, 25);
    BitBtn1->SetCaption(QStringLiteral("Convert Image"));
    BitBtn1->SetTabOrder(3);
    BitBtn1->SetEnabled(false);
    BitBtn1->SetHint(QStringLiteral("Convert Source File To Destination File"));
    Glyph(BitBtn1, QStringLiteral(":/buttons/convert.bmp"), 2, 5, 10);

    CheckBox1 = new TCheckBox(this);
    CheckBox1->SetBounds(172, 36, 137, 17);
    CheckBox1->SetCaption(QStringLiteral("Overwrite Existing Files"));
    CheckBox1->SetTabOrder(11);
    CheckBox1->SetFont(TFont::SansSerif(-9, false));

    BitBtn6 = new TBitBtn(this);
    BitBtn6->SetBounds(328, 8, 145, 25);
    BitBtn6->SetCaption(QStringLiteral("Convert All"));
    BitBtn6->SetTabOrder(14);
    BitBtn6->SetHint(QStringLiteral("Convert All 14 Car Files From Source Filetype To Destination Filetype"));
    Glyph(BitBtn6, QStringLiteral(":/buttons/convert.bmp"), 2, 5, 20);
}

void TFileCtrls::BuildFileSelection()
{
    Label2 = new TLabel(this);
    Label2->SetBounds(13, 67, 110, 14);
    Label2->SetCaption(QStringLiteral("&Source File Name:"));

    FileEdit = new TEdit(this);
    FileEdit->SetBounds(13, 85, 131, 20);
    // The mask as text marks the start state, in which no file is selected.
    FileEdit->SetText(JamMask);
    FileEdit->SetTabOrder(1);
    FileEdit->SetReadOnly(true);
    FileNameEdit(FileEdit);
    FileEdit->SetHint(QStringLiteral("Use 'List Files Of Type' to switch between BMP- and JAM-Files"));
    // The label stands above the field; its letter leads to the file list below (both are named by it).
    Label2->AddNamedControl(FileEdit);

    Label5 = new TLabel(this);
    Label5->SetBounds(168, 67, 135, 14);
    Label5->SetCaption(QStringLiteral("Destination &File Name:"));

    Edit1 = new TEdit(this);
    Edit1->SetBounds(168, 84, 131, 20);
    Edit1->SetTabOrder(2);
    FileNameEdit(Edit1);
    Label5->SetFocusControl(Edit1);

    ComboBox1 = new TComboBox(this, csDropDown);
    ComboBox1->SetBounds(168, 84, 127, 20);
    ComboBox1->SetTabOrder(10);
    // Hidden at first because the list starts with the JAM mask, where Edit1 takes the
    // destination. FileEditChange swaps the two whenever it evaluates the filter.
    ComboBox1->SetVisible(false);
    ComboBox1->SetSorted(true);
    ComboBox1->SetMaxLength(12);
    ComboBox1->SetItemHeight(13);
    ComboBox1->SetItems(CarFileNames());
    // In Edit1's place in BMP mode; the label's letter still leads to Edit1 only.
    Label5->AddNamedControl(ComboBox1);

    Label3 = new TLabel(this);
    Label3->SetBounds(168, 118, 69, 13);
    Label3->SetCaption(QStringLiteral("&Directories:"));

    FileListBox1 = new TFileListBox(this);
    FileListBox1->SetBounds(13, 130, 131, 146);
    FileListBox1->SetTabOrder(4);
    FileListBox1->SetMask(JamMask);
    // From here on the list and the field work as a pair: the field shows the list's selection,
    // and FileEditKeyPress sends the field's text back to the list.
    FileListBox1->SetFileEdit(FileEdit);
    FileListBox1->SetShowGlyphs(true);
    FileListBox1->SetItemHeight(16);
    FileListBox1->SetIntegralHeight(true);
    Label2->SetFocusControl(FileListBox1);

    DirectoryListBox1 = new TDirectoryListBox(this);
    DirectoryListBox1->SetBounds(168, 134, 131, 130);
    DirectoryListBox1->SetTabOrder(6);
    DirectoryListBox1->SetItemHeight(16);
    DirectoryListBox1->SetIntegralHeight(true);
    Label3->SetFocusControl(DirectoryListBox1);

    PathLabel = new TLabel(this);
    PathLabel->SetBounds(168, 265, 109, 13);
    PathLabel->SetFont(TFont::SansSerif(-9, true));
    DirectoryListBox1->SetDirLabel(PathLabel);
    DirectoryListBox1->SetFileList(FileListBox1);

    Label1 = new TLabel(this);
    Label1->SetBounds(13, 295, 107, 14);
    Label1->SetCaption(QStringLiteral("List Files of &Type:"));

    FilterComboBox1 = new TFilterComboBox(this);
    FilterComboBox1->SetBounds(13, 313, 131, 20);
    FilterComboBox1->SetTabOrder(5);
    // The parts after the bars must equal JamMask and BmpMask letter for letter, because the
    // handlers compare the filter's mask with those constants to choose the direction.
    FilterComboBox1->SetFilter(QStringLiteral("JAM Files|*.jam|BMP Files|*.bmp"));
    FilterComboBox1->SetFileList(FileListBox1);
    Label1->SetFocusControl(FilterComboBox1);

    Label4 = new TLabel(this);
    Label4->SetBounds(164, 295, 43, 14);
    Label4->SetCaption(QStringLiteral("Dri&ves:"));

    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->SetBounds(164, 313, 139, 19);
    DriveComboBox1->SetTabOrder(7);
    // The last link of a chain: the drive box leads the directory list, which leads the file list,
    // which leads FileEdit. Each control is created before the one that points to it, so the order
    // of these blocks matters.
    DriveComboBox1->SetDirList(DirectoryListBox1);
    Label4->SetFocusControl(DriveComboBox1);
}

void TFileCtrls::BuildEditorGroup()
{
    GroupBox1 = new TGroupBox(this);
    GroupBox1->SetBounds(320, 59, 161, 105);
    GroupBox1->SetTabOrder(0);

    // The controls in the group are placed and tabbed relative to it: Edit3 at 12, 25 stands at
    // 332, 84 in the window.
    Label7 = new TLabel(GroupBox1);
    Label7->SetBounds(12, 8, 70, 13);
    Label7->SetCaption(QStringLiteral("File To &Edit:"));

    Edit3 = new TEdit(GroupBox1);
    Edit3->SetBounds(12, 25, 131, 20);
    Edit3->SetTabOrder(0);
    Edit3->SetReadOnly(true);
    FileNameEdit(Edit3);
    Edit3->SetHint(QStringLiteral("Select a BMP-File using the BMP-Filter"));
    Label7->SetFocusControl(Edit3);

    BitBtn2 = new TBitBtn(GroupBox1);
    BitBtn2->SetBounds(8, 64, 144, 26);
    BitBtn2->SetCaption(QStringLiteral("Start BMP-Editor"));
    BitBtn2->SetTabOrder(1);
    // Needs both an editor path and a bitmap name before EditorTextChange turns it on.
    BitBtn2->SetEnabled(false);
    BitBtn2->SetHint(QStringLiteral("Be sure to have selected a 'File To Edit'"));
    Glyph(BitBtn2, QStringLiteral(":/buttons/brush.bmp"), 2, 5, 10);
}

void TFileCtrls::BindEvents()
{
    // The settings have to be read before the first activation, since AllesDa decides by the paths
    // whether to open the preferences.
    OnCreate = [this](TObject *s) { ReadIni(s); };
    OnActivate = [this](TObject *s) { AllesDa(s); };
    // Every orderly end (Exit, the window manager's close, the session's end) keeps the settings; a
    // write that fails keeps the window open with the error box.
    OnClose = [this](TObject *) { SaveToIni(); };
    // Three controls share this evaluation, and FileEditChange itself sets the text of Edit3. It
    // can therefore run more than once for one selection and must come to the same result each
    // time.
    auto evaluate = [this](TObject *s) { FileEditChange(s); };
    auto keyPress = [this](TObject *s, QChar &key) { FileEditKeyPress(s, key); };
    FileEdit->OnChange = evaluate;
    FileEdit->OnKeyPress = keyPress;
    FileListBox1->OnChange = evaluate;
    FileListBox1->OnKeyPress = keyPress;
    FileListBox1->OnDblClick = [this](TObject *s) { BitBtn3Click(s); };
    Edit3->OnChange = evaluate;
    Edit3->OnKeyPress = keyPress;
    FilterComboBox1->OnChange = [this](TObject *s) { AllesBeimAlten(s); };
    BitBtn3->OnClick = [this](TObject *s) { BitBtn3Click(s); };
    BitBtn1->OnClick = [this](TObject *s) { OkButtonClick(s); };
    BitBtn6->OnClick = [this](TObject *s) { BitBtn6Click(s); };
    BitBtn2->OnClick = [this](TObject *s) { EditJam(s); };
    BitBtn5->OnClick = [this](TObject *s) { BitBtn5Click(s); };
    BitBtn4->OnClick = [this](TObject *s) { BitBtn4Click(s); };
    CancBtn->OnClick = [this](TObject *s) { CancBtnClick(s); };
}

// ---------------------------------------------------------------------------------------------
// The selection evaluation

void TFileCtrls::FileEditChange(TObject *)
{
    // The preview goes back to the placeholder first, so a bitmap shown earlier does not stay
    // beside a car file or an empty selection.
    Image1->AssignPicture(BitBtn7->Glyph());
    const QString selection = FileEdit->Text();
    const bool fileSelected = selection != JamMask && selection != BmpMask;
    const QString mask = FilterComboBox1->Mask();
    const QString name = Names::FilePart(selection);
    // The modified mark is what Convert Image and the editor command test before they act. It is
    // set here and cleared by AllesBeimAlten.
    if (fileSelected)
        FileEdit->SetModified(true);
    else {
        BitBtn1->SetEnabled(false);
        BitBtn3->SetEnabled(false);
    }

    // The filter decides the direction. FERRARI.JAM under the JAM filter proposes FERRARI.bmp in
    // Edit1; FERRARI.BMP under the other filter proposes FERRARI.jam in ComboBox1. Only a selected
    // bitmap can be previewed directly, so the loading sits in the second branch.
    if (mask == JamMask) {
        Edit1->SetVisible(true);
        Edit1->SetEnabled(true);
        ComboBox1->SetVisible(false);
        Edit1->SetText(Names::ReplaceExtension(name, QStringLiteral(".bmp")));
    } else {
        Edit1->SetVisible(false);
        ComboBox1->SetVisible(true);
        ComboBox1->SetText(Names::ReplaceExtension(name, QStringLiteral(".jam")));
        if (fileSelected)
            Image1->LoadFromFile(selection);
    }

    // A car file is nothing for the bitmap editor, so in JAM mode Edit3 falls back to the mask,
    // which EditorTextChange and EditJam read as "nothing to edit".
    if (mask == JamMask)
        Edit3->SetText(BmpMask);
    if (mask == BmpMask)
        Edit3->SetText(FileEdit->Text());

    // This comes after Edit3 has its new text, because EditorTextChange judges by that text.
    if (fileSelected) {
        BitBtn1->SetEnabled(true);
        BitBtn3->SetEnabled(true);
        EditorTextChange(this);
    }
    FileListBox1Change(this);
}

void TFileCtrls::AllesBeimAlten(TObject *sender)
{
    // The mark is cleared before the evaluation, which sets it again if FileEdit still names a
    // file. In the other order a fresh mark would be lost, and Convert Image would do nothing.
    FileEdit->SetModified(false);
    FileEditChange(sender);
}

void TFileCtrls::FileListBox1Change(TObject *)
{
    // Convert All works on the directory, not on the selection, so it needs only a list with at
    // least one file under the present filter.
    BitBtn6->SetEnabled(FileListBox1->Count() > 0);
}

void TFileCtrls::EditorTextChange(TObject *)
{
    // Only turns the button on. Turning it off is left to EditJam, when a click finds no bitmap.
    if (!EditorPath.isEmpty() && Edit3->Text() != BmpMask)
        BitBtn2->SetEnabled(true);
}

void TFileCtrls::FileEditKeyPress(TObject *sender, QChar &key)
{
    // Any other key goes on to the control unchanged.
    if (key != QChar(Keys::Enter))
        return;
    // The list takes over the typed path first, because BitBtn3Click then reads the resulting
    // selection. Clearing the key keeps the control from handling Enter as well.
    FileListBox1->ApplyFilePath(FileEdit->Text());
    key = QChar();
    BitBtn3Click(sender);
}

// ---------------------------------------------------------------------------------------------
// The settings file

void TFileCtrls::ReadIni(TObject *)
{
    // A missing entry yields its default. For the two paths that is the empty text, which makes
    // AllesDa open the preferences at activation.
    const TIniFile ini(SettingsFileName);
    EditorPath = ini.ReadString("Main", "BmpEditor", QString());
    ConverterPath = ini.ReadString("Main", "VarnexPath", QString());
    CheckBox1->SetChecked(ini.ReadBool("Main", "OverWrite", false));
    Jam2BmpProgram = ini.ReadString("Extensions", "Jam2Bmp", "lx_jb.com");
    Bmp2JamProgram = ini.ReadString("Extensions", "Bmp2Jam", "lx_bj.com");
    // Read with 32 bits and checked before it is narrowed: 40000 would otherwise become -25536,
    // and Convert All would refuse every directory. An outside value raises and leaves the limit
    // as it was.
    const int32_t restriction = ini.ReadInteger("Extensions", "Restriction", 90);
    if (restriction < INT16_MIN || restriction > INT16_MAX)
        throw ERangeError();
    RestrictionLimit = static_cast<int16_t>(restriction);
}

void TFileCtrls::SaveToIni()
{
    WriteString();
}

void TFileCtrls::WriteString()
{
    // Only what the window and its preferences can change is written. The values of section
    // [Extensions] are read but never written here, so the user's entries there stay as they are.
    const bool overwrite = CheckBox1->Checked();
    TIniFile ini(SettingsFileName);
    ini.WriteString("Main", "BmpEditor", EditorPath);
    ini.WriteString("Main", "VarnexPath", ConverterPath);
    ini.WriteBool("Main", "OverWrite", overwrite);
}

void TFileCtrls::CancBtnClick(TObject *)
{
    // The settings are written on the way out, by the window's close handler.
    Close();
}

// ---------------------------------------------------------------------------------------------
// The commands

void TFileCtrls::OkButtonClick(TObject *)
{
    // Without the mark no file has been chosen since the filter last changed, and there is nothing
    // to convert.
    if (!FileEdit->Modified())
        return;
    const QString mask = FilterComboBox1->Mask();
    const bool overwrite = CheckBox1->Checked();
    TConverterCall call;
    // The destination comes from whichever control the filter shows: Edit1 for a bitmap, ComboBox1
    // for a car file.
    if (mask == JamMask)
        call = ConverterCall::CarToBitmap(FileEdit->Text(), Edit1->Text(), overwrite);
    if (mask == BmpMask)
        call = ConverterCall::BitmapToCar(FileEdit->Text(), ComboBox1->Text(), overwrite);
    if (!call.parameters.isEmpty())
        ConverterParams = call.parameters;
    // Asked once and kept, because each call with an empty path shows the error box.
    const bool converterSet = ConverterIsSet();
    // On the way back into a car file the bitmap's colours are held against the car's palette first.
    if (converterSet && mask == BmpMask && PaletteGuard::Enabled())
        PaletteGuard::ConvertImage(Names::WithSlash(DirectoryListBox1->Directory()), FileEdit->Text(),
                                   ComboBox1->Text(), overwrite);
    else if (converterSet)
        RunProgram(ConverterPath, ConverterParams, QString(), SW_SHOW, ExitReport::ShowFailure,
                   call.DosNameCheck());
    // Done whether or not a conversion was started; EditJam looks again at what there is to edit.
    if (!EditorPath.isEmpty())
        BitBtn2->SetEnabled(true);
}

void TFileCtrls::BitBtn6Click(TObject *)
{
    const QString mask = FilterComboBox1->Mask();
    const QString converterDirectory = Names::DirectoryPart(ConverterPath);
    const QString carDirectory = Names::WithSlash(DirectoryListBox1->Directory());
    const QString parameters = ConverterCall::BatchParameters(carDirectory, converterDirectory);
    // With a limit of 90, a car directory of 30 characters and a converter directory of 20 make 30
    // + 1 + 30 + 1 + 3 + 20 = 85 and pass; 34 and 20 make 93 and are refused. A length equal to
    // the limit passes. The estimate has at most 255 characters, so the narrowing loses nothing.
    if (int16_t(ConverterCall::BatchEstimate(carDirectory, converterDirectory).size()) > RestrictionLimit) {
        MessageDlg(QStringLiteral("        Can Not Call CONVERT ALL Function!!           please place your "
                                  "JAM`s and/or VARNEX in a higher Level directory!"),
                   TMsgDlgType::mtWarning);
        return;
    }
    // Needed only for the error text of BatchProgramFile, which tells the user which settings file
    // names the program.
    const QString settings = TIniFile(SettingsFileName).FilePath();
    // The batch program is looked up while the arguments are evaluated, so a missing one raises
    // before the user is asked to confirm.
    if (mask == JamMask)
        ConfirmConvertAll(
            QStringLiteral("Converting All Car-JAM Files To BMP"),
            ConverterCall::BatchProgramFile(converterDirectory, Jam2BmpProgram, "Jam2Bmp", settings),
            parameters);
    // This direction also passes the car directory, which lets ConfirmConvertAll hold the bitmaps
    // against the cars' palettes. The JAM direction leaves it out.
    if (mask == BmpMask)
        ConfirmConvertAll(
            QStringLiteral("Converting All Car-BMP Files To JAM"),
            ConverterCall::BatchProgramFile(converterDirectory, Bmp2JamProgram, "Bmp2Jam", settings),
            parameters, carDirectory);
}

void TFileCtrls::ConfirmConvertAll(const QString &caption, const QString &program, const QString &parameters,
                                   const QString &bitmapDirectory)
{
    AboutBox2->Label1->SetCaption(caption);
    if (AboutBox2->ShowModal() != mrOk)
        return;
    // Nothing is looked up yet: the check goes along with the start and is decided there, once the
    // program's format is known.
    const TStartRefusal twins = ConverterCall::BatchTwinCheck(DirectoryListBox1->Directory(), CarFileNames());
    // A bitmap directory marks the way back into car files, the only one in which a palette can be
    // violated.
    if (!bitmapDirectory.isEmpty() && PaletteGuard::Enabled())
        PaletteGuard::ConvertAll(bitmapDirectory, program, parameters, twins);
    else
        RunProgram(program, parameters, QString(), SW_SHOW, ExitReport::ShowFailure, twins);
}

void TFileCtrls::BitBtn3Click(TObject *)
{
    // The viewer is closed before anything else, as it may still show the temporary bitmap that
    // the next conversion replaces.
    Form1->Close();
    const QString mask = FilterComboBox1->Mask();
    // A false answer leaves the viewer closed and its file unchanged. On success ConvertForViewing
    // has already set ViewBitmap.
    if (mask == JamMask) {
        if (!ConvertForViewing(FileEdit->Text()))
            return;
    }
    if (mask == BmpMask)
        ViewBitmap = FileEdit->Text();
    // Both values are set before the viewer is shown. In JAM mode they differ: the file is the
    // temporary bitmap, while the source name stays that of the selected car file.
    ViewerFile = ViewBitmap;
    ViewerSourceName = FileEdit->Text();
    Form1->Show();
}

// Borrows AboutBox as a modal wait window that cannot be left with OK while `running` holds, and
// returns its modal result. The caller's end callback is expected to close it.
int TFileCtrls::WaitForConversion(const std::function<bool()> &running,
                                  const std::function<void()> &askAboutIt)
{
    // The first early OK says that the window waits; a further one asks whether to stop the converter.
    AboutBox->HoldWhile = running;
    AboutBox->OnHeld = [askAboutIt] {
        if (AboutBox->Label1->Caption() == StillConvertingCaption)
            askAboutIt();
        else
            AboutBox->Label1->SetCaption(StillConvertingCaption);
    };
    // OnHeld may replace the caption while the window is up, so the old one is kept for the next
    // use of the box.
    const QString caption = AboutBox->Label1->Caption();
    const int answer = AboutBox->ShowModal();
    // The hooks are taken off again, or a later showing of the box would still be held by this
    // conversion.
    AboutBox->HoldWhile = nullptr;
    AboutBox->OnHeld = nullptr;
    AboutBox->Label1->SetCaption(caption);
    return answer;
}

bool TFileCtrls::ConvertForViewing(const QString &source)
{
    if (!ConverterIsSet())
        return false;
    // The converter replaces (" -y") the temporary bitmap, and the viewer deletes it: a file of that
    // name that Livrix did not write is the user's, and stays untouched.
    const QString bitmap = ExpandFileName(ViewerTemporaryBitmap);
    // An empty answer means that the name is free or belongs to a bitmap Livrix wrote itself.
    const QString taken = TemporaryBitmap::ForeignEntry(bitmap);
    if (!taken.isEmpty())
        throw EInOutError(QStringLiteral("Cannot view a JAM file here: the name of the temporary bitmap "
                                         "is taken by \"%1\", which Livrix did not write (or which changed "
                                         "since). Rename or remove it")
                              .arg(VisibleText(taken)));
    const TConverterCall call = ConverterCall::ForViewing(source, ViewerTemporaryBitmap);
    ConverterParams = call.parameters;
    // The number ties this start to its end: it goes back through ConversionEnded, from the
    // callback when the converter ends or from the branch below when it could not be started.
    const int conversion = TemporaryBitmap::ConversionStarted(bitmap);
    // The wait window waits for the converter and for the user: an OK before the converter has
    // ended waits for it, and its end closes the window.
    struct Waiting {
        // True while the wait window is there to be closed. It tells the callback whether to end
        // the window or to report a failure itself.
        bool up = false;
        bool running = true;
        ProgramEnd end; // a success until the converter says otherwise
    };
    // Shared rather than local, because the callback can come after this function has returned,
    // for instance when the wait ended without an answer.
    const auto waiting = std::make_shared<Waiting>();
    const uint16_t started = RunProgram(
        ConverterPath, ConverterParams, QString(), SW_SHOW,
        [waiting, conversion, bitmap](const ProgramEnd &end) {
            waiting->running = false;
            TemporaryBitmap::ConversionEnded(conversion, bitmap, end.succeeded);
            // With no window up nobody waits for the outcome, so a failure is shown at once and no
            // modal result is set.
            if (!waiting->up) {
                ShowProgramFailure(end);
                return;
            }
            // The outcome is stored before the window is closed, since the code after the wait
            // reads it from here and not from the answer.
            waiting->end = end;
            AboutBox->SetModalResult(end.succeeded ? mrOk : mrCancel);
        },
        call.DosNameCheck());
    if (!ShellResult::Succeeded(started)) {
        TemporaryBitmap::ConversionEnded(conversion, bitmap, false);
        return false; // the launcher has said why
    }
    ViewBitmap = ViewerTemporaryBitmap;
    waiting->up = true;
    const int answer = WaitForConversion([waiting] { return waiting->running; },
                                         [converter = ConverterPath, parameters = ConverterParams] {
                                             AskAboutRunningProgram(converter, parameters, QString());
                                         });
    // Lowered before any return, so a converter that ends later reports for itself instead of
    // closing a window that is gone.
    waiting->up = false;
    // No answer: the program ends (the desktop session's end) while the wait window is up.
    if (answer == mrNone)
        return false;
    // A failed conversion leaves no picture to show, or an older one under the new file's name.
    if (!waiting->end.succeeded) {
        // The callback kept silent because the window was up, so the failure is reported here,
        // once.
        ShowProgramFailure(waiting->end);
        return false;
    }
    // The converter may have written the name in another letter case (a DOS one writes LX_TEMP.BMP).
    ViewBitmap = Names::FilePart(TemporaryBitmap::WrittenAs(bitmap));
    return true;
}

void TFileCtrls::EditJam(TObject *)
{
    if (!FileEdit->Modified()) {
        SayNoBitmapToEdit();
        return;
    }
    // Edit3 is derived again from the filter at the click, so the decision below rests on the
    // present selection.
    const QString mask = FilterComboBox1->Mask();
    if (mask == JamMask)
        Edit3->SetText(BmpMask);
    if (mask == BmpMask)
        Edit3->SetText(FileEdit->Text());
    // The editor gets the directory and the name as one item, so a blank in the path does not
    // split it.
    EditorParams = Names::ParameterItem(Names::WithSlash(DirectoryListBox1->Directory()) + FileEdit->Text());
    // The editor is the user's own program: only a failure to start it is reported, not its end.
    if (Edit3->Text() != BmpMask) {
        RunProgram(EditorPath, EditorParams, QString(), SW_SHOW, ExitReport::Ignore);
    } else {
        // The button stays off until the next evaluation finds a bitmap or a conversion command
        // turns it on again.
        BitBtn2->SetEnabled(false);
        SayNoBitmapToEdit();
    }
}

// An empty converter path (the first start's preferences cancelled) is said as what it is: which
// program is missing and where it is set. Returns whether the converter is set.
bool TFileCtrls::ConverterIsSet()
{
    if (!ConverterPath.isEmpty())
        return true;
    // The standard error box, as a failed start's; the command goes on as after one.
    Application->ShowBox(
        TBoxRequest{Application->Title(),
                    QStringLiteral("The converter is not set: its path, \"Path Of VARNEX\", is "
                                   "empty. Set it with the \"Preferences\" button."),
                    TMsgDlgType::mtError});
    return false;
}

// A click that starts no editor says why: the button may be on while nothing is there to edit.
void TFileCtrls::SayNoBitmapToEdit()
{
    MessageDlg(QStringLiteral("No bitmap is chosen to edit: pick \"BMP Files\" under \"List Files of Type\" "
                              "and select a bitmap; \"File To Edit\" then names it."),
               TMsgDlgType::mtWarning);
}

bool TFileCtrls::EditPreferences()
{
    // The present paths go in first, because ProposeMissingPaths fills only the edits that are
    // still empty.
    BtnRightDlg->Edit1->SetText(EditorPath);
    BtnRightDlg->Edit2->SetText(ConverterPath);
    ProposeMissingPaths();
    if (BtnRightDlg->ShowModal() != mrOk)
        return false;
    // Both paths are taken over together and only after OK. They reach the settings file when the
    // window closes.
    EditorPath = BtnRightDlg->Edit1->Text();
    ConverterPath = BtnRightDlg->Edit2->Text();
    return true;
}

// Only the edits take the proposals: the paths change when the user confirms them with OK, so a
// Cancel leaves them empty and the preferences come back at the next activation. The Preferences
// button proposes as well: after a Cancel at the first start it is where the user goes.
void TFileCtrls::ProposeMissingPaths()
{
    const Proposals::TPlaces places = Proposals::Current();
    if (BtnRightDlg->Edit1->Text().isEmpty())
        BtnRightDlg->Edit1->SetText(Proposals::Editor(places));
    if (BtnRightDlg->Edit2->Text().isEmpty())
        BtnRightDlg->Edit2->SetText(Proposals::Converter(places));
}

void TFileCtrls::BitBtn5Click(TObject *)
{
    // Clears the line that explains an opening by itself, as here the user asked for the dialog.
    BtnRightDlg->SetReason(QString());
    EditPreferences();
}

void TFileCtrls::AllesDa(TObject *)
{
    // Runs at every activation, so with both paths set it must return without a trace.
    if (!EditorPath.isEmpty() && !ConverterPath.isEmpty())
        return;
    // Convert All is off while a path is missing. A Cancel leaves it off here; the next evaluation
    // of the selection sets it by the file list again.
    BitBtn6->SetEnabled(false);
    // The reason is worked out before the dialog runs, while the paths still show what was
    // missing.
    BtnRightDlg->SetReason(MissingPathsReason());
    const bool confirmed = EditPreferences();
    BtnRightDlg->SetReason(QString());
    if (confirmed)
        BitBtn6->SetEnabled(true);
}

QString TFileCtrls::MissingPathsReason()
{
    if (EditorPath.isEmpty() && ConverterPath.isEmpty())
        return QStringLiteral("Opened by itself: Livrix needs both paths to work.");
    // At least one path is empty when this is called, so a set editor path here means that the
    // converter's is the missing one.
    return EditorPath.isEmpty() ? QStringLiteral("Opened by itself: the BMP-Editor's path is empty.")
                                : QStringLiteral("Opened by itself: the path of VARNEX is empty.");
}

void TFileCtrls::BitBtn4Click(TObject *)
{
    AboutBox1->ShowModal();
}
