#pragma once
// The file-selection controls: the file list, the directory list, the drive list and the filter list.
//
// Linked together they always show one directory. On the main window they also keep the process's
// current directory on it; a dialog that only browses switches that off.

#include "EntryListBox.h"
#include "files/FileSystem.h"
#include "files/MountedRoots.h"

#include <QHash>
#include <QIcon>
#include <QStringList>

class QComboBox;
class TDirectoryListBox;
class TDriveComboBox;
class TEdit;
class TLabel;

// The files of one directory that match a mask: regular files (a link to one counts), no names
// starting with ".", shown as stored, sorted by name regardless of letter case, then exactly.
class TFileListBox : public TEntryListBox {
public:
    // Its directory is the current directory at this moment. It first reads it when its window comes
    // up (or at an earlier Update); until then a new directory or mask is only kept.
    explicit TFileListBox(TWinControl *parent);

    QString Mask() const { return mask_; }
    void SetMask(const QString &mask);
    QString Directory() const { return directory_; }
    void SetDirectory(const QString &directory);
    void SetFileEdit(TEdit *edit) { fileEdit_ = edit; }

    void SetShowGlyphs(bool show);
    // On (the default), every reading first makes the list's directory the current directory.
    void SetChangesCurrentDirectory(bool on) { changesCurrentDirectory_ = on; }

    int Count() const;
    QStringList Items() const;
    int ItemIndex() const { return selected_; }
    // Selects an entry as the user does with the mouse or the arrow keys; -1 selects nothing.
    void SelectIndex(int index);
    // The full path of the selected file; empty when nothing is selected.
    QString FileName() const;
    // Takes what the file edit holds: a mask becomes the list's mask; the name of a file of the list's
    // directory changes nothing while that file exists; anything else raises EInvalidFileName.
    void ApplyFilePath(const QString &text);
    // Reads the directory again. A directory that cannot be read leaves the list empty, runs the
    // change as after every reading, and then raises EInOutError.
    void Update();

    void CreateHandle() override;

    TNotifyEvent OnChange;
    TNotifyEvent OnDblClick;

private:
    friend class TDirectoryListBox;
    // Told by the directory list of its new directory: the scan it has just read of it.
    void TakeDirectory(const FileSystem::DirectoryScan &scan);
    void ReadIfShown();
    // One reading: from the scan given, or from the directory itself when there is none.
    void Read(const FileSystem::DirectoryScan *given);
    void Change();
    void UserSelected(int row);
    void KeepSelectionShown();
    void RestoreCurrentEntry() override;

    QString directory_;
    QString mask_ = QStringLiteral("*.*");
    TFileMask matcher_;
    TEdit *fileEdit_ = nullptr;
    // The directory list whose file list this is; it takes its first reading from this list's.
    TDirectoryListBox *dirList_ = nullptr;
    QIcon fileGlyph_;
    int selected_ = -1;
    bool changesCurrentDirectory_ = true;
    bool readOnce_ = false;
    bool selecting_ = false;
};

// The path from "/" down to its directory, one line per level, then the directory's subdirectories.
class TDirectoryListBox : public TEntryListBox {
public:
    // Starts at the current directory at this moment. Its subdirectories are first read when its
    // window comes up, or earlier when they are asked for; a linked file list that reads that
    // directory first hands its reading over.
    explicit TDirectoryListBox(TWinControl *parent);

    // The full path; it ends in "/" only at the root "/".
    QString Directory() const { return directory_; }
    // Makes the directory the list's own and passes it on to the file list, the label and the drive
    // list. A missing directory raises EInvalidFileName, one that cannot be read EInOutError; either
    // leaves everything as it was. A relative path is taken from the current directory.
    void SetDirectory(const QString &directory);

    void SetFileList(class TFileListBox *list);
    void SetDirLabel(TLabel *label);
    // Set by TDriveComboBox::SetDirList.
    void SetDriveCombo(TDriveComboBox *drives) { drives_ = drives; }
    void SetChangesCurrentDirectory(bool on) { changesCurrentDirectory_ = on; }

    QStringList Items() const;
    // Opens the entry of that line, as a double click or Enter on it does.
    void OpenEntry(int index);

    void CreateHandle() override;
    bool WantsKey(char16_t key) override;

    TNotifyEvent OnChange;

private:
    friend class TFileListBox;
    QString EntryDirectory(int index) const;
    // The first reading, unless one was taken since construction. A directory that cannot be read
    // shows its path only: building and showing a window raise no errors.
    void ReadIfPending();
    // Takes the file list's reading of a directory as its first reading when it is of this list's.
    void TakeFirstScan(const FileSystem::DirectoryScan &scan);
    void ShowDirectory(const QString &directory, const QStringList &subdirectories);
    void UpdateLabel();
    void RestoreCurrentEntry() override;

    QString directory_;
    int pathLines_ = 0;
    TFileListBox *fileList_ = nullptr;
    TLabel *dirLabel_ = nullptr;
    TDriveComboBox *drives_ = nullptr;
    bool changesCurrentDirectory_ = true;
    bool pending_ = true;
};

// The roots of the mounted file systems, "/" first. Each root remembers the last directory shown
// under it during the run (at first the root itself): choosing the root goes back there.
class TDriveComboBox : public TControl {
public:
    explicit TDriveComboBox(TWinControl *parent);

    QStringList Items() const { return roots_; }
    // The root that holds the directory list's directory (the longest one that does).
    QString Drive() const { return drive_; }
    // Chooses a root as the user does: the directory list goes to that root's last directory.
    void PickDrive(const QString &root);
    void SetDirList(TDirectoryListBox *list);
    // Replaces the offered roots (at construction: the mounted real file systems); "/" is always kept
    // first. For a caller that knows better, and for tests.
    void SetRoots(const QStringList &roots);

    // The roots of the mounted real file systems, "/" first, without the system's pseudo file
    // systems and without volumes that are not ready (FileSystem::MountedRoots).
    static QStringList MountedRoots();

private:
    friend class TDirectoryListBox;
    QComboBox *Combo() const;
    void RefreshRoots();
    void FillCombo();
    QString RootOf(const QString &directory) const;
    // Told by the directory list of every directory it shows.
    void DirectoryShown(const QString &directory);

    QStringList roots_;
    QHash<QString, QString> lastDirectory_;
    QString drive_;
    TDirectoryListBox *dirList_ = nullptr;
    bool rootsGiven_ = false;
};

// A drop-down list of masks that cannot be typed into, filled from a filter text such as
// "JAM Files|*.jam|BMP Files|*.bmp": pairs of a description and its mask.
class TFilterComboBox : public TControl {
public:
    explicit TFilterComboBox(TWinControl *parent);

    // Selects the first entry and hands its mask to the file list.
    void SetFilter(const QString &filter);
    QString Mask() const;
    QStringList Items() const;
    int ItemIndex() const;
    // Links the file list and hands it the mask of the selected entry.
    void SetFileList(TFileListBox *list);
    // Picks an entry as the user does (also the one already selected): the mask goes to the file
    // list, which reads its directory again if the mask differs; then OnChange.
    void Pick(int index);

    TNotifyEvent OnChange;

private:
    QComboBox *Combo() const;
    QStringList masks_;
    TFileListBox *fileList_ = nullptr;
};
