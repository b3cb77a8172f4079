#pragma once
// Unit1: the bitmap viewer. It shows one bitmap at its natural size or two or three times enlarged,
// in a window whose client area it fits to the picture, below a row of buttons 40 pixels high.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <cstdint>

class TForm1 : public TForm {
public:
    TForm1();

    TImage *Image1;   // the bitmap, below the buttons
    TButton *Button1; // the "Close" button, top right
    TButton *Button2; // the "1 : 1" zoom button
    TButton *Button3; // the "2 : 1" zoom button
    TButton *Button4; // the "3 : 1" zoom button

    // The show handler: loads ViewerFile and fits the window to it.
    void ShowPict(TObject *sender);
    // The Close button.
    void Button1Click(TObject *sender);
    // The zoom buttons "1 : 1", "2 : 1" and "3 : 1".
    void Button2Click(TObject *sender);
    void Button3Click(TObject *sender);
    void Button4Click(TObject *sender);
    // The window's key handler (it sees every key first, KeyPreview): Esc closes the viewer.
    // It hides the window's event member of the same name, which the constructor binds to it.
    void OnKeyPress(TObject *sender, QChar &key);

    // The full path of the temporary bitmap that the last show loaded from: the file that closing
    // the viewer after a JAM view deletes. Empty before the first show.
    QString TemporaryBitmapPath() const { return temporaryBitmapPath_; }

private:
    void BuildButtons();
    void Zoom(int16_t factor);
    int ClientWidthFor(int pictureWidth) const;
    // Closing by the Close button or Esc: the temporary bitmap goes, then the window hides.
    void CloseDeletingTemporaryBitmap();

    QString temporaryBitmapPath_;
};

extern TForm1 *Form1;

// What the View command hands to the viewer, and the natural size of the picture last shown.
extern QString ViewerFile;
extern QString ViewerSourceName;
extern int16_t ImageHeight;
extern int16_t ImageWidth;

// The bitmap that the View command has the converter write for a JAM file.
extern const QString ViewerTemporaryBitmap;

// The temporary bitmaps that Livrix's own converter wrote (the View command's, the palette check's)
// or Livrix itself wrote (the palette check's copy). Only such a file is replaced by the next
// conversion or deleted by the viewer, never a file of the user's that bears the name. Each is held
// open from its conversion's end until it is deleted, so that a file the user puts under the name
// after deleting Livrix's cannot get its identity. Each is also recorded in the user's state folder
// (WrittenFiles.h) until it is deleted, so that a later run knows one that this run left behind
// (killed, or its viewer closed by the title bar) and removes it in place of refusing the name.
namespace TemporaryBitmap {
// A conversion into the temporary bitmap at `path` (a full path) starts; returns its number. The
// latest conversion is kept for each path apart.
int ConversionStarted(const QString &path);
// Conversion `number` into `path` ended; when it succeeded, the file now at `path` is Livrix's own.
void ConversionEnded(int number, const QString &path, bool succeeded);
// An entry beside `path` (the temporary bitmap's full path) named like it in any letter case that is
// neither Livrix's own file nor being written by a conversion still running, as a full path; empty
// when there is none. One that an earlier run left, exactly as it wrote it, is removed on the way.
QString ForeignEntry(const QString &path);
// The file that the conversion into `path` wrote, as a full path: `path`, or the one entry named like
// it in another letter case (a DOS converter writes upper-case names); `path` when there is none.
QString WrittenAs(const QString &path);
// Deletes the file at `path` (closing the viewer; the palette check done with its bitmaps) when the
// latest conversion into a temporary bitmap wrote it and succeeded, and only while the name still is
// the file that the conversion left; returns whether it did.
bool DeleteIfOwn(const QString &path);
// Deletes every temporary bitmap of this run that is still there as it was written: the program's
// orderly end.
void DeleteOwnFiles();
} // namespace TemporaryBitmap
