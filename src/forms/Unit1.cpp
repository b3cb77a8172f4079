#include "Unit1.h"

#include "TestSeam.h"

#include "base/SysUtils.h"
#include "files/FileIdentity.h"
#include "files/HeldFile.h"
#include "files/WrittenFiles.h"

#include <map>
#include <utility>

TForm1 *Form1 = nullptr;
QString ViewerFile;
QString ViewerSourceName;
int16_t ImageHeight = 0;
int16_t ImageWidth = 0;
const QString ViewerTemporaryBitmap = QStringLiteral("lx_temp.bmp");

namespace TemporaryBitmap {
namespace {
// Full path -> the file our conversion left there, held so that its identity cannot pass to a file
// the user puts under the name after deleting ours.
std::map<QString, THeldFile> ownFiles;
std::map<QString, int> runningConversions; // full path -> how many conversions into it still run
// The latest conversion into each temporary bitmap: the View command's and the palette check's
// bitmaps are tracked apart, so that one's conversion never hides what the other's left.
struct Latest {
    int number = 0;
    QString written; // the entry it left, in the letter case it was written in
    bool succeeded = false;
};
std::map<QString, Latest> latest; // full path -> its latest conversion
int conversions = 0;

bool IsOwn(const QString &path)
{
    const auto own = ownFiles.find(path);
    return own != ownFiles.end() && own->second.IsAt(path);
}

// Where the temporary bitmaps that Livrix wrote are recorded across its runs; empty when the user
// has no folder for such a record.
QString Record()
{
    const QString folder = WrittenFiles::StateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/livrix/temporary-bitmaps");
}

// A temporary bitmap that an earlier run wrote and left (it was killed, or its viewer was closed
// by the title bar): Livrix's own, so it goes, and the name is free for the next conversion.
bool RemovedAsLeftOver(const QString &entry)
{
    const QString record = Record();
    if (record.isEmpty() || !WrittenFiles::Holds(record, entry))
        return false;
    THeldFile held(entry);
    const bool removed = WrittenFiles::Holds(record, entry) && held.DeleteIfAt(entry);
    if (removed)
        WrittenFiles::Forget(record, entry);
    return removed;
}

// The entry that a conversion into `path` left: `path` itself, or else the one entry named like it
// in another letter case (a DOS converter writes every new name in upper case).
QString EntryWritten(const QString &path)
{
    const QString meant = EntryMeant(path);
    return meant.isEmpty() ? path : meant;
}

// Whether the latest conversion into some temporary bitmap succeeded and left the entry `written`.
bool LatestLeft(const QString &written)
{
    for (const auto &entry : latest)
        if (entry.second.succeeded && entry.second.written == written)
            return true;
    return false;
}
} // namespace

int ConversionStarted(const QString &path)
{
    latest[path] = Latest{++conversions, path, false};
    ++runningConversions[path];
    return conversions;
}

void ConversionEnded(int number, const QString &path, bool succeeded)
{
    if (--runningConversions[path] <= 0)
        runningConversions.erase(path);
    if (!succeeded)
        return;
    const QString written = EntryWritten(path);
    if (THeldFile held(written); held.IsHeld()) {
        ownFiles[written] = std::move(held);
        if (const QString record = Record(); !record.isEmpty())
            WrittenFiles::Add(record, written);
    }
    Latest &last = latest[path];
    if (last.number == number) {
        last.succeeded = true;
        last.written = written;
    }
}

QString WrittenAs(const QString &path)
{
    const auto last = latest.find(path);
    if (last != latest.end() && last->second.succeeded)
        return last->second.written;
    return EntryWritten(path);
}

QString ForeignEntry(const QString &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    for (const QString &entry : EntriesNamedLike(path.left(slash + 1), path.mid(slash + 1)))
        if (!IsOwn(entry) && runningConversions.count(entry) == 0 && !RemovedAsLeftOver(entry))
            return entry;
    return QString();
}

bool DeleteIfOwn(const QString &path)
{
    if (!LatestLeft(path))
        return false;
    const auto own = ownFiles.find(path);
    if (own == ownFiles.end() || !own->second.DeleteIfAt(path))
        return false;
    ownFiles.erase(own);
    if (const QString record = Record(); !record.isEmpty())
        WrittenFiles::Forget(record, path);
    return true;
}

void DeleteOwnFiles()
{
    const QString record = Record();
    for (const auto &[path, held] : ownFiles)
        if (held.DeleteIfAt(path) && !record.isEmpty())
            WrittenFiles::Forget(record, path);
    ownFiles.clear();
}

} // namespace TemporaryBitmap

void TestSeam::ResetViewerUnitValues()
{
    using namespace TemporaryBitmap;
    ownFiles.clear();
    runningConversions.clear();
    latest.clear();
    conversions = 0;
    ViewerFile.clear();
    ViewerSourceName.clear();
    ImageHeight = 0;
    ImageWidth = 0;
}

namespace {
// The row of buttons above the picture; every client height the viewer sets adds it.
constexpr int16_t ButtonRowHeight = 40;

// A picture side as the viewer's 16-bit sizes hold it: a side beyond 32767 is an overflow, not a
// wrapped negative size.
int16_t Side(int pixels)
{
    return Int16::Checked(pixels);
}
} // namespace

// The client area is never narrower than the row of buttons, so that Close and the zoom buttons are
// always there to click; a narrower picture stands at the left of it.
int TForm1::ClientWidthFor(int pictureWidth) const
{
    const int buttonRowWidth = Button1->Left() + Button1->Width();
    return qMax(pictureWidth, buttonRowWidth);
}

TForm1::TForm1()
{
    SetCaption(QStringLiteral("Pomi's BMP-Viewer"));
    SetBorderStyle(bsSizeable);
    SetPosition(poDefaultSizeOnly);
    SetScreenPlace(4, 2);
    SetClientSize(249, 185);
    SetKeyPreview(true);
    SetFont(TFont::System());

    Image1 = new TImage(this);
    Image1->SetBounds(0, 40, 249, 145);
    Image1->SetAutoSize(true);
    Image1->SetCenter(true);
    Image1->SetStretch(true);
    Image1->SetAccessibleName(QStringLiteral("Viewed bitmap"));

    BuildButtons();

    OnShow = [this](TObject *s) { ShowPict(s); };
    TForm::OnKeyPress = [this](TObject *s, QChar &key) { OnKeyPress(s, key); };
}

void TForm1::BuildButtons()
{
    Button1 = new TButton(this);
    Button1->SetBounds(184, 0, 65, 25);
    Button1->SetCaption(QStringLiteral("Close"));
    Button1->SetTabOrder(0);
    Button1->OnClick = [this](TObject *s) { Button1Click(s); };

    Button2 = new TButton(this);
    Button2->SetBounds(0, 0, 41, 25);
    Button2->SetCaption(QStringLiteral("1 : 1"));
    Button2->SetTabOrder(1);
    Button2->OnClick = [this](TObject *s) { Button2Click(s); };

    Button3 = new TButton(this);
    Button3->SetBounds(40, 0, 41, 25);
    Button3->SetCaption(QStringLiteral("2 : 1"));
    Button3->SetTabOrder(2);
    Button3->OnClick = [this](TObject *s) { Button3Click(s); };

    Button4 = new TButton(this);
    Button4->SetBounds(80, 0, 41, 25);
    Button4->SetCaption(QStringLiteral("3 : 1"));
    Button4->SetTabOrder(3);
    Button4->OnClick = [this](TObject *s) { Button4Click(s); };
}

void TForm1::ShowPict(TObject *)
{
    // AutoSize puts the control back to the natural size of the picture it holds, undoing a zoom;
    // if the load below fails, that is how the window opens.
    Image1->SetAutoSize(true);
    Image1->SetStretch(true);
    // The temporary bitmap is the one in the directory of this View command. The user may browse
    // elsewhere while the viewer is open, and a bitmap of that name there is not ours to delete.
    temporaryBitmapPath_ = TemporaryBitmap::WrittenAs(ExpandFileName(ViewerTemporaryBitmap));
    Image1->LoadFromFile(ViewerFile);
    SetCaption(ViewerSourceName);
    // Both sides are checked before either is recorded, so that the zoom never works on one side of
    // the new picture and one of the old.
    const int16_t height = Side(Image1->Height());
    const int16_t width = Side(Image1->Width());
    ImageHeight = height;
    ImageWidth = width;
    SetClientHeight(Int16::Add(ImageHeight, ButtonRowHeight));
    SetClientWidth(ClientWidthFor(ImageWidth));
}

void TForm1::Zoom(int16_t factor)
{
    // The factor applies to the natural size of the last picture shown, never to the current size.
    // Each step that overflows ends the handler; the steps before it keep their effect.
    Image1->SetHeight(Int16::Mul(ImageHeight, factor));
    Image1->SetWidth(Int16::Mul(ImageWidth, factor));
    SetClientHeight(Int16::Add(Side(Image1->Height()), ButtonRowHeight));
    SetClientWidth(ClientWidthFor(Image1->Width()));
}

void TForm1::Button2Click(TObject *)
{
    Zoom(1);
}
void TForm1::Button3Click(TObject *)
{
    Zoom(2);
}
void TForm1::Button4Click(TObject *)
{
    Zoom(3);
}

void TForm1::Button1Click(TObject *)
{
    CloseDeletingTemporaryBitmap();
}

void TForm1::OnKeyPress(TObject *, QChar &key)
{
    if (key != QChar(Keys::Escape))
        return;
    CloseDeletingTemporaryBitmap();
    key = QChar();
}

void TForm1::CloseDeletingTemporaryBitmap()
{
    // After a bitmap view both names are the selected bitmap's: nothing of the user's is deleted.
    // After a JAM view only the file that this showing's conversion wrote goes; a file of that name
    // that Livrix did not write stays. A missing or undeletable file is not reported.
    if (ViewerFile != ViewerSourceName)
        TemporaryBitmap::DeleteIfOwn(temporaryBitmapPath_);
    Close();
}
