#include "FileCtrl.h"

#include "ColourKey.h"
#include "StdCtrls.h"
#include "base/SysUtils.h"
#include "files/MountedRoots.h"

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QListView>
#include <QSignalBlocker>

#include <functional>

using namespace FileSystem;

namespace {

// The path with "..." in place of as few leading directories as it takes to fit the width; the
// last directory is always kept whole.
QString ShortenedPath(const QString &path, const QFontMetrics &metrics, int width)
{
    if (width <= 0 || metrics.horizontalAdvance(path) <= width)
        return path;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString candidate = path;
    for (int first = 1; first < parts.size(); ++first) {
        candidate = QStringLiteral("/.../") + parts.mid(first).join(QLatin1Char('/'));
        if (metrics.horizontalAdvance(candidate) <= width)
            break;
    }
    return candidate;
}

// A drop-down that asks for a refresh of its entries each time it opens.
class RefreshingCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TFileListBox

TFileListBox::TFileListBox(TWinControl *parent)
    : TEntryListBox(parent), directory_(QDir::currentPath()), matcher_(mask_)
{
    QListView *view = View();
    fileGlyph_ = ColourKeyedGlyph(QStringLiteral(":/glyphs/file.bmp"));

    // Only a change of the selection is the user's choice: the view also moves its current entry
    // by itself, for instance to the first one when it gets the focus with nothing selected.
    QItemSelectionModel *selection = view->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, view, [this] {
        const QModelIndexList rows = View()->selectionModel()->selectedRows();
        if (rows.isEmpty())
            KeepSelectionShown();
        else
            UserSelected(rows.first().row());
    });
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [this](const QModelIndex &index) {
        if (index.isValid())
            Fire(OnDblClick);
    });
}

void TFileListBox::SetMask(const QString &mask)
{
    const QString wanted = mask.isEmpty() ? QStringLiteral("*.*") : mask;
    if (wanted == mask_)
        return;
    mask_ = wanted;
    matcher_ = TFileMask(mask_);
    ReadIfShown();
}

void TFileListBox::SetDirectory(const QString &directory)
{
    const QString wanted = ExpandFileName(directory);
    if (wanted == directory_)
        return;
    directory_ = wanted;
    ReadIfShown();
}

void TFileListBox::TakeDirectory(const DirectoryScan &scan)
{
    if (scan.directory == directory_)
        return;
    directory_ = scan.directory;
    if (readOnce_)
        Read(&scan);
}

void TFileListBox::SetShowGlyphs(bool show)
{
    SetGlyphs(QIcon(), show ? fileGlyph_ : QIcon());
}

void TFileListBox::RestoreCurrentEntry()
{
    if (selected_ < 0)
        return;
    selecting_ = true;
    MakeCurrent(selected_);
    selecting_ = false;
}

int TFileListBox::Count() const
{
    return int(Names().size());
}

QStringList TFileListBox::Items() const
{
    return Names();
}

QString TFileListBox::FileName() const
{
    return selected_ >= 0 ? JoinPath(directory_, Names().at(selected_)) : QString();
}

void TFileListBox::ReadIfShown()
{
    // Before its window first comes up the list has not read anything; that first reading takes
    // whatever directory and mask it has by then.
    if (readOnce_)
        Update();
}

void TFileListBox::Update()
{
    Read(nullptr);
}

void TFileListBox::Read(const DirectoryScan *given)
{
    readOnce_ = true;
    QString failure;
    QStringList names;
    try {
        if (changesCurrentDirectory_)
            ChangeCurrentDirectory(directory_);
        if (given) {
            names = MatchingFiles(*given, matcher_);
        } else {
            const DirectoryScan scan = ReadDirectory(directory_);
            names = MatchingFiles(scan, matcher_);
            if (dirList_)
                dirList_->TakeFirstScan(scan);
        }
    } catch (const EInOutError &error) {
        failure = error.Message();
    }
    selected_ = -1;
    SetNames(std::move(names));
    // Even a failed reading reports its change, so that the file edit shows the mask and nothing
    // keeps pointing at a file of the old directory.
    Change();
    if (!failure.isEmpty())
        throw EInOutError(failure);
}

void TFileListBox::CreateHandle()
{
    ApplyIntegralHeight();
    if (!readOnce_)
        Form()->Dispatch([this] { Update(); });
}

void TFileListBox::Change()
{
    if (fileEdit_) {
        fileEdit_->SetText(selected_ >= 0 ? Names().at(selected_) : mask_);
        fileEdit_->SelectAll();
    }
    Fire(OnChange);
}

void TFileListBox::SelectIndex(int index)
{
    if (index < -1 || index >= Count() || index == selected_)
        return;
    selecting_ = true;
    QItemSelectionModel *selection = View()->selectionModel();
    if (index >= 0) {
        const QModelIndex entry = EntryIndex(index);
        selection->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
        View()->scrollTo(entry);
    } else {
        selection->clear();
    }
    selecting_ = false;
    selected_ = index;
    Change();
}

void TFileListBox::UserSelected(int row)
{
    // The view also moves its current entry while it is being torn down.
    if (selecting_ || !EventsEnabled() || row == selected_)
        return;
    selecting_ = true;
    View()->selectionModel()->select(EntryIndex(row), QItemSelectionModel::ClearAndSelect);
    selecting_ = false;
    selected_ = row;
    Change();
}

void TFileListBox::KeepSelectionShown()
{
    // A Ctrl+click on the selected entry would leave the list with nothing selected.
    if (selecting_ || !EventsEnabled() || selected_ < 0 || View()->selectionModel()->hasSelection())
        return;
    selecting_ = true;
    View()->selectionModel()->select(EntryIndex(selected_), QItemSelectionModel::ClearAndSelect);
    selecting_ = false;
}

void TFileListBox::ApplyFilePath(const QString &text)
{
    // A file of the list may itself have "?" or "*" in its name: an existing file comes first.
    if (!text.isEmpty() && !text.contains(QLatin1Char('/')) && IsRegularFileAt(JoinPath(directory_, text)))
        return;
    if (TFileMask::IsMask(text)) {
        SetMask(text);
        return;
    }
    throw EInvalidFileName(PlatformText::InvalidFileName(text));
}

// ---------------------------------------------------------------------------------------------
// TDirectoryListBox

TDirectoryListBox::TDirectoryListBox(TWinControl *parent)
    : TEntryListBox(parent), directory_(QDir::currentPath())
{
    QListView *view = View();
    SetGlyphs(ColourKeyedGlyph(QStringLiteral(":/glyphs/folder_open.bmp")),
              ColourKeyedGlyph(QStringLiteral(":/glyphs/folder_closed.bmp")));
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const int row = index.row();
        Fire([this, row](TObject *) { OpenEntry(row); });
    });
    // The path alone until the first reading.
    ShowDirectory(directory_, {});
}

void TDirectoryListBox::ReadIfPending()
{
    if (!pending_)
        return;
    pending_ = false;
    QStringList subdirectories;
    try {
        subdirectories = SortedByName(ReadDirectory(directory_).subdirectories);
    } catch (const EInOutError &) {
    }
    ShowDirectory(directory_, subdirectories);
}

void TDirectoryListBox::TakeFirstScan(const DirectoryScan &scan)
{
    if (!pending_ || scan.directory != directory_)
        return;
    pending_ = false;
    ShowDirectory(directory_, SortedByName(scan.subdirectories));
}

void TDirectoryListBox::SetDirectory(const QString &directory)
{
    if (directory.isEmpty())
        throw EInvalidFileName(PlatformText::InvalidFileName(directory));
    const QString target = ExpandFileName(directory);
    // Everything that can fail comes before the first change.
    RequireDirectory(target, directory);
    const DirectoryScan scan = ReadDirectory(target);
    if (changesCurrentDirectory_)
        ChangeCurrentDirectory(target);

    const bool changed = target != directory_;
    pending_ = false;
    ShowDirectory(target, SortedByName(scan.subdirectories));
    if (drives_)
        drives_->DirectoryShown(directory_);
    if (!changed)
        return;
    if (fileList_)
        fileList_->TakeDirectory(scan);
    Fire(OnChange);
}

void TDirectoryListBox::ShowDirectory(const QString &directory, const QStringList &subdirectories)
{
    directory_ = directory;
    QStringList lines{QStringLiteral("/")};
    lines += directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    pathLines_ = int(lines.size());
    lines += subdirectories;
    SetNames(std::move(lines), pathLines_);
    // The open directory is the current line, where the arrow keys start.
    MakeCurrent(pathLines_ - 1);
    UpdateLabel();
}

void TDirectoryListBox::RestoreCurrentEntry()
{
    MakeCurrent(pathLines_ - 1);
}

void TDirectoryListBox::SetFileList(TFileListBox *list)
{
    if (fileList_ && fileList_->dirList_ == this)
        fileList_->dirList_ = nullptr;
    fileList_ = list;
    if (!fileList_)
        return;
    fileList_->dirList_ = this;
    fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::SetDirLabel(TLabel *label)
{
    dirLabel_ = label;
    UpdateLabel();
}

void TDirectoryListBox::UpdateLabel()
{
    if (!dirLabel_)
        return;
    // The path is shortened to fit the width of the directory list; the label takes the width of
    // what it shows, so that nothing of it is cut off.
    const QFontMetrics metrics(dirLabel_->Widget()->font());
    const QString shown = ShortenedPath(directory_, metrics, Width());
    dirLabel_->SetCaption(shown);
    dirLabel_->SetWidth(metrics.horizontalAdvance(shown) + 1);
}

QStringList TDirectoryListBox::Items() const
{
    // Asked for before the window came up: the first reading is due now.
    const_cast<TDirectoryListBox *>(this)->ReadIfPending();
    return Names();
}

QString TDirectoryListBox::EntryDirectory(int index) const
{
    const QStringList &lines = Names();
    if (index >= pathLines_)
        return JoinPath(directory_, lines.at(index));
    return QLatin1Char('/') + lines.mid(1, index).join(QLatin1Char('/'));
}

void TDirectoryListBox::OpenEntry(int index)
{
    ReadIfPending();
    if (index < 0 || index >= int(Names().size()))
        return;
    SetDirectory(EntryDirectory(index));
}

void TDirectoryListBox::CreateHandle()
{
    ReadIfPending();
    ApplyIntegralHeight();
    // Fonts and places are all set by now.
    UpdateLabel();
}

bool TDirectoryListBox::WantsKey(char16_t key)
{
    if (key != Keys::Enter)
        return false;
    const int row = View()->currentIndex().row();
    if (row < 0)
        return false;
    Fire([this, row](TObject *) { OpenEntry(row); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// TDriveComboBox

namespace {

QString GlyphOf(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Removable:
        return QStringLiteral(":/glyphs/drive_removable.bmp");
    case DriveKind::Network:
        return QStringLiteral(":/glyphs/drive_network.bmp");
    case DriveKind::CdRom:
        return QStringLiteral(":/glyphs/drive_cdrom.bmp");
    case DriveKind::Fixed:
        break;
    }
    return QStringLiteral(":/glyphs/drive_fixed.bmp");
}

} // namespace

QStringList TDriveComboBox::MountedRoots()
{
    return FileSystem::MountedRoots();
}

TDriveComboBox::TDriveComboBox(TWinControl *parent) : TControl(parent, new RefreshingCombo(HostOf(parent)))
{
    QComboBox *combo = Combo();
    combo->setEditable(false);
    combo->setIconSize(QSize(16, 16));
    static_cast<RefreshingCombo *>(combo)->beforePopup = [this] { RefreshRoots(); };
    QObject::connect(combo, &QComboBox::activated, combo, [this](int index) {
        const QString root = roots_.value(index);
        if (!root.isEmpty())
            Fire([this, root](TObject *) { PickDrive(root); });
    });
    roots_ = MountedRoots();
    drive_ = RootOf(QDir::currentPath());
    FillCombo();
}

QComboBox *TDriveComboBox::Combo() const
{
    return static_cast<QComboBox *>(Widget());
}

void TDriveComboBox::SetRoots(const QStringList &roots)
{
    QStringList cleaned;
    for (const QString &root : roots)
        cleaned.append(ExpandFileName(root));
    roots_ = RootFirst(cleaned);
    rootsGiven_ = true;
    drive_ = RootOf(dirList_ ? dirList_->Directory() : drive_);
    FillCombo();
}

void TDriveComboBox::RefreshRoots()
{
    // Volumes come and go while the program runs (a stick plugged in); given roots stay as given.
    if (rootsGiven_)
        return;
    const QStringList now = MountedRoots();
    if (now == roots_)
        return;
    roots_ = now;
    drive_ = RootOf(dirList_ ? dirList_->Directory() : drive_);
    FillCombo();
}

void TDriveComboBox::FillCombo()
{
    QComboBox *combo = Combo();
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const QString &root : roots_)
        combo->addItem(ColourKeyedGlyph(GlyphOf(KindOfRoot(root))), root);
    combo->setCurrentIndex(int(roots_.indexOf(drive_)));
}

QString TDriveComboBox::RootOf(const QString &directory) const
{
    QString best = QStringLiteral("/");
    for (const QString &root : roots_)
        if (root.size() > best.size() && IsAtOrBelow(directory, root))
            best = root;
    return best;
}

void TDriveComboBox::DirectoryShown(const QString &directory)
{
    drive_ = RootOf(directory);
    lastDirectory_[drive_] = directory;
    const QSignalBlocker quiet(Combo());
    Combo()->setCurrentIndex(int(roots_.indexOf(drive_)));
}

void TDriveComboBox::SetDirList(TDirectoryListBox *list)
{
    dirList_ = list;
    if (!dirList_)
        return;
    dirList_->SetDriveCombo(this);
    DirectoryShown(dirList_->Directory());
}

void TDriveComboBox::PickDrive(const QString &root)
{
    QString target = lastDirectory_.value(root, root);
    // The last directory may have gone since; the root itself is where the drive starts again.
    if (target != root && !IsDirectoryAt(target))
        target = root;
    if (!dirList_) {
        DirectoryShown(target);
        return;
    }
    try {
        dirList_->SetDirectory(target);
    } catch (...) {
        // The list stayed where it was: show its drive again.
        const QSignalBlocker quiet(Combo());
        Combo()->setCurrentIndex(int(roots_.indexOf(drive_)));
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// TFilterComboBox

TFilterComboBox::TFilterComboBox(TWinControl *parent) : TControl(parent, new QComboBox(HostOf(parent)))
{
    Combo()->setEditable(false);
    // Every pick counts, also of the entry already shown: the user's way to evaluate again.
    QObject::connect(Combo(), &QComboBox::activated, Combo(),
                     [this](int index) { Fire([this, index](TObject *) { Pick(index); }); });
    SetFilter(QStringLiteral("All files (*.*)|*.*"));
}

QComboBox *TFilterComboBox::Combo() const
{
    return static_cast<QComboBox *>(Widget());
}

void TFilterComboBox::SetFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList descriptions;
    masks_.clear();
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString mask = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        if (parts.at(i).isEmpty() && mask.isEmpty())
            continue;
        descriptions.append(parts.at(i));
        masks_.append(mask.isEmpty() ? QStringLiteral("*.*") : mask);
    }
    const QSignalBlocker quiet(Combo());
    Combo()->clear();
    Combo()->addItems(descriptions);
    Combo()->setCurrentIndex(descriptions.isEmpty() ? -1 : 0);
    if (fileList_ && !masks_.isEmpty())
        fileList_->SetMask(Mask());
}

QString TFilterComboBox::Mask() const
{
    const int index = Combo()->currentIndex();
    return index >= 0 && index < masks_.size() ? masks_.at(index) : QStringLiteral("*.*");
}

QStringList TFilterComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < Combo()->count(); ++i)
        items.append(Combo()->itemText(i));
    return items;
}

int TFilterComboBox::ItemIndex() const
{
    return Combo()->currentIndex();
}

void TFilterComboBox::SetFileList(TFileListBox *list)
{
    fileList_ = list;
    if (fileList_ && !masks_.isEmpty())
        fileList_->SetMask(Mask());
}

void TFilterComboBox::Pick(int index)
{
    if (index < 0 || index >= masks_.size())
        return;
    {
        const QSignalBlocker quiet(Combo());
        Combo()->setCurrentIndex(index);
    }
    if (fileList_)
        fileList_->SetMask(masks_.at(index));
    Fire(OnChange);
}
