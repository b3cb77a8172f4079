#include "FileCtrl.h"

#include "Forms.h"
#include "StdCtrls.h"
#include "SysUtils.h"

#include <QAbstractListModel>
#include <QByteArrayView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Names and paths

QString JoinPath(const QString &directory, const QString &name)
{
    return directory == QLatin1String("/") ? QLatin1Char('/') + name : directory + QLatin1Char('/') + name;
}

// An absolute, cleaned path: no "." or "..", no final "/" except at the root. Links are kept as
// named, so that the lists show the path the user went along.
QString AbsolutePath(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

// Sorted by name regardless of letter case; names that differ only in case keep a fixed order.
bool NameLess(const QString &a, const QString &b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

QString SystemReason(int error)
{
    return qt_error_string(error);
}

EInOutError CannotRead(const QString &directory, int error)
{
    return EInOutError(
        QStringLiteral("Cannot read the directory %1: %2").arg(directory, SystemReason(error)));
}

void ChangeCurrentDirectory(const QString &directory)
{
    if (::chdir(QFile::encodeName(directory).constData()) != 0)
        throw EInOutError(
            QStringLiteral("Cannot change to the directory %1: %2").arg(directory, SystemReason(errno)));
}

bool StatFollowingLinks(const QString &path, struct stat &info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool IsRegularFileAt(const QString &path)
{
    struct stat info;
    return StatFollowingLinks(path, info) && S_ISREG(info.st_mode);
}

bool IsDirectoryAt(const QString &path)
{
    struct stat info;
    return StatFollowingLinks(path, info) && S_ISDIR(info.st_mode);
}

// A missing path is an invalid name; a path that exists but cannot be looked at is an I/O error.
void RequireDirectory(const QString &path, const QString &asGiven)
{
    struct stat info;
    if (StatFollowingLinks(path, info)) {
        if (S_ISDIR(info.st_mode))
            return;
        throw EInvalidFileName(PlatformText::InvalidFileName(asGiven));
    }
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        throw EInvalidFileName(PlatformText::InvalidFileName(asGiven));
    throw CannotRead(path, errno);
}

// The kind of a directory entry. The kernel names it for most file systems; links and entries of
// file systems that do not say are looked up, following links.
enum class EntryKind { File, Directory, Other };

EntryKind KindOf(int directoryFd, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Directory;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat info;
        if (::fstatat(directoryFd, entry->d_name, &info, 0) != 0)
            return EntryKind::Other;
        return S_ISREG(info.st_mode)   ? EntryKind::File
               : S_ISDIR(info.st_mode) ? EntryKind::Directory
                                       : EntryKind::Other;
    }
    default:
        return EntryKind::Other;
    }
}

// The visible entries of one kind whose names pass `take`, sorted. Hidden names (a leading ".") are
// left out, and so are names that are not valid UTF-8: they could not be named back to the system
// through any text of the program.
template <class Take> QStringList ReadEntries(const QString &directory, EntryKind kind, Take take)
{
    DIR *handle = ::opendir(QFile::encodeName(directory).constData());
    if (!handle)
        throw CannotRead(directory, errno);
    const int fd = ::dirfd(handle);
    QStringList names;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(handle);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        const QByteArrayView bytes(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (!bytes.isValidUtf8() || KindOf(fd, entry) != kind)
            continue;
        QString name = QString::fromUtf8(bytes);
        if (take(name))
            names.append(std::move(name));
    }
    const int error = errno;
    ::closedir(handle);
    if (error != 0)
        throw CannotRead(directory, error);
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

QStringList ReadMatchingFiles(const QString &directory, const TFileMask &mask)
{
    return ReadEntries(directory, EntryKind::File,
                       [&mask](const QString &name) { return mask.Matches(name); });
}

QStringList ReadSubdirectories(const QString &directory)
{
    return ReadEntries(directory, EntryKind::Directory, [](const QString &) { return true; });
}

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

// A 16 x 16 glyph of the program's pictures; the colour of its bottom-left pixel is transparent.
// A picture that is missing shows nothing.
QIcon LoadGlyph(const QString &resource)
{
    QImage image(resource);
    if (image.isNull())
        return QIcon();
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return QIcon(QPixmap::fromImage(image));
}

// ---------------------------------------------------------------------------------------------
// Matching masks

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return QChar::toCaseFolded(c);
}

// The character at `at` of a UTF-16 text, whole even when it takes two code units.
char32_t CharacterAt(QStringView text, qsizetype at, qsizetype &length)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() &&
        QChar::isLowSurrogate(text[at + 1].unicode())) {
        length = 2;
        return QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    }
    length = 1;
    return unit;
}

std::vector<char32_t> FoldedCharacters(QStringView text)
{
    std::vector<char32_t> chars;
    for (qsizetype at = 0, length = 0; at < text.size(); at += length)
        chars.push_back(FoldCase(CharacterAt(text, at, length)));
    return chars;
}

// Wildcard matching that goes back only to the last "*": linear for the usual masks, and never
// worse than the product of the two lengths.
bool Glob(const std::vector<char32_t> &pattern, QStringView name)
{
    size_t p = 0;
    qsizetype n = 0;
    size_t starAt = SIZE_MAX;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        qsizetype length = 0;
        const char32_t c = FoldCase(CharacterAt(name, n, length));
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == c)) {
            ++p;
            n += length;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != SIZE_MAX) {
            // Let the last "*" take one more character and try again after it.
            p = starAt + 1;
            qsizetype skipped = 0;
            CharacterAt(name, resumeAt, skipped);
            resumeAt += skipped;
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

// ---------------------------------------------------------------------------------------------
// The list model and view shared by the file and directory lists

constexpr int IndentRole = Qt::UserRole + 1;
constexpr int IndentStep = 8;
constexpr int MostIndentLevels = 8;

} // namespace

// Names over one string list, reset once per reading, so that a list of 100,000 files costs one
// list of strings and nothing per entry. The first `pathLines` rows are the lines of a path: each
// is indented one level further and shows the open glyph; the other rows are indented one level
// below the last path line and show the row glyph.
class NameListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void SetNames(QStringList names, int pathLines = 0)
    {
        beginResetModel();
        names_ = std::move(names);
        pathLines_ = pathLines;
        endResetModel();
    }
    const QStringList &Names() const { return names_; }
    void SetGlyphs(const QIcon &pathGlyph, const QIcon &rowGlyph)
    {
        pathGlyph_ = pathGlyph;
        rowGlyph_ = rowGlyph;
        if (!names_.isEmpty())
            emit dataChanged(index(0), index(int(names_.size()) - 1), {Qt::DecorationRole});
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(names_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= names_.size())
            return QVariant();
        const int row = index.row();
        switch (role) {
        case Qt::DisplayRole:
            return names_.at(row);
        case Qt::DecorationRole: {
            const QIcon &glyph = row < pathLines_ ? pathGlyph_ : rowGlyph_;
            return glyph.isNull() ? QVariant() : QVariant(glyph);
        }
        case IndentRole:
            return row < pathLines_ ? row : pathLines_;
        default:
            return QVariant();
        }
    }

private:
    QStringList names_;
    int pathLines_ = 0;
    QIcon pathGlyph_;
    QIcon rowGlyph_;
};

// Rows of one fixed height, indented by their level.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int itemHeight = 16;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(itemHeight);
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            size.setWidth(qMax(size.width(), view->viewport()->width()));
        return size;
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        const int level = qMin(index.data(IndentRole).toInt(), MostIndentLevels);
        shifted.rect.setLeft(option.rect.left() + level * IndentStep);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
};

namespace {

// A list in which a click below the last entry keeps the selection: the user cannot select nothing.
class EntryListView : public QListView {
public:
    using QListView::QListView;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!indexAt(event->position().toPoint()).isValid()) {
            event->accept();
            return;
        }
        QListView::mousePressEvent(event);
    }
};

QListView *NewEntryList(QWidget *host)
{
    return new EntryListView(host);
}

void SetUpEntryList(QListView *view, NameListModel *model, RowDelegate *delegate)
{
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setTextElideMode(Qt::ElideRight);
    view->setIconSize(QSize(16, 16));
    view->setFocusPolicy(Qt::StrongFocus);
}

// Cuts the height of the list to whole entries (at least one).
void CutToWholeRows(TControl &control, const QListView *view, int itemHeight)
{
    if (itemHeight <= 0)
        return;
    const int frame = 2 * view->frameWidth();
    const int rows = qMax(1, (control.Height() - frame) / itemHeight);
    const int height = frame + rows * itemHeight;
    if (height != control.Height())
        control.SetHeight(height);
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
// TFileMask

TFileMask::TFileMask(const QString &mask)
{
    for (const QString &part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        Pattern pattern;
        pattern.chars = FoldedCharacters(trimmed);
        if (trimmed.endsWith(QLatin1String(".*"))) {
            pattern.endsInDotStar = true;
            pattern.stem = FoldedCharacters(QStringView(trimmed).chopped(2));
        }
        patterns_.push_back(std::move(pattern));
    }
}

bool TFileMask::Matches(QStringView name) const
{
    for (const Pattern &pattern : patterns_) {
        if (Glob(pattern.chars, name))
            return true;
        if (pattern.endsInDotStar && !name.contains(QLatin1Char('.')) && Glob(pattern.stem, name))
            return true;
    }
    return false;
}

bool TFileMask::IsMask(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

// ---------------------------------------------------------------------------------------------
// TFileListBox

TFileListBox::TFileListBox(TWinControl *parent)
    : TControl(parent, NewEntryList(HostOf(parent))), directory_(QDir::currentPath()), matcher_(mask_)
{
    QListView *view = View();
    model_ = new NameListModel(view);
    delegate_ = new RowDelegate(view);
    SetUpEntryList(view, model_, delegate_);
    fileGlyph_ = LoadGlyph(QStringLiteral(":/glyphs/file.bmp"));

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

QListView *TFileListBox::View() const
{
    return static_cast<QListView *>(Widget());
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
    const QString wanted = AbsolutePath(directory);
    if (wanted == directory_)
        return;
    directory_ = wanted;
    ReadIfShown();
}

void TFileListBox::SetShowGlyphs(bool show)
{
    model_->SetGlyphs(QIcon(), show ? fileGlyph_ : QIcon());
}

void TFileListBox::SetIntegralHeight(bool on)
{
    integralHeight_ = on;
    ApplyIntegralHeight();
}

void TFileListBox::SetItemHeight(int height)
{
    itemHeight_ = qMax(1, height);
    delegate_->itemHeight = itemHeight_;
    // The view keeps the size of its entries until it is reset, which also drops its selection.
    View()->reset();
    if (selected_ >= 0) {
        selecting_ = true;
        View()->selectionModel()->setCurrentIndex(model_->index(selected_),
                                                  QItemSelectionModel::ClearAndSelect);
        selecting_ = false;
    }
    ApplyIntegralHeight();
}

void TFileListBox::ApplyIntegralHeight()
{
    if (integralHeight_)
        CutToWholeRows(*this, View(), itemHeight_);
}

int TFileListBox::Count() const
{
    return int(model_->Names().size());
}
QStringList TFileListBox::Items() const
{
    return model_->Names();
}

QString TFileListBox::FileName() const
{
    return selected_ >= 0 ? JoinPath(directory_, model_->Names().at(selected_)) : QString();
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
    readOnce_ = true;
    QString failure;
    QStringList names;
    try {
        if (changesCurrentDirectory_)
            ChangeCurrentDirectory(directory_);
        names = ReadMatchingFiles(directory_, matcher_);
    } catch (const EInOutError &error) {
        failure = error.Message();
    }
    selected_ = -1;
    model_->SetNames(std::move(names));
    // Even a failed reading reports its change, so that the file edit shows the mask and nothing
    // keeps pointing at a file of the old directory.
    Change();
    if (!failure.isEmpty())
        throw EInOutError(failure);
}

void TFileListBox::CreateHandle()
{
    ApplyIntegralHeight();
    if (!readOnce_ && Application)
        Application->Dispatch([this] { Update(); });
}

void TFileListBox::Change()
{
    if (fileEdit_) {
        fileEdit_->SetText(selected_ >= 0 ? model_->Names().at(selected_) : mask_);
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
        const QModelIndex entry = model_->index(index);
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
    View()->selectionModel()->select(model_->index(row), QItemSelectionModel::ClearAndSelect);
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
    View()->selectionModel()->select(model_->index(selected_), QItemSelectionModel::ClearAndSelect);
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

TDirectoryListBox::TDirectoryListBox(TWinControl *parent) : TControl(parent, NewEntryList(HostOf(parent)))
{
    QListView *view = View();
    model_ = new NameListModel(view);
    delegate_ = new RowDelegate(view);
    SetUpEntryList(view, model_, delegate_);
    model_->SetGlyphs(LoadGlyph(QStringLiteral(":/glyphs/folder_open.bmp")),
                      LoadGlyph(QStringLiteral(":/glyphs/folder_closed.bmp")));
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const int row = index.row();
        Fire([this, row](TObject *) { OpenEntry(row); });
    });

    // Building a window raises no errors: a start directory that cannot be read shows its path only.
    const QString start = QDir::currentPath();
    QStringList subdirectories;
    try {
        subdirectories = ReadSubdirectories(start);
    } catch (const EInOutError &) {
    }
    ShowDirectory(start, subdirectories);
}

QListView *TDirectoryListBox::View() const
{
    return static_cast<QListView *>(Widget());
}

void TDirectoryListBox::SetDirectory(const QString &directory)
{
    if (directory.isEmpty())
        throw EInvalidFileName(PlatformText::InvalidFileName(directory));
    const QString target = AbsolutePath(directory);
    // Everything that can fail comes before the first change.
    RequireDirectory(target, directory);
    const QStringList subdirectories = ReadSubdirectories(target);
    if (changesCurrentDirectory_)
        ChangeCurrentDirectory(target);

    const bool changed = target != directory_;
    ShowDirectory(target, subdirectories);
    if (drives_)
        drives_->DirectoryShown(directory_);
    if (!changed)
        return;
    if (fileList_)
        fileList_->SetDirectory(directory_);
    Fire(OnChange);
}

void TDirectoryListBox::ShowDirectory(const QString &directory, const QStringList &subdirectories)
{
    directory_ = directory;
    QStringList lines{QStringLiteral("/")};
    lines += directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    pathLines_ = int(lines.size());
    lines += subdirectories;
    model_->SetNames(std::move(lines), pathLines_);
    // The open directory is the current line, where the arrow keys start.
    View()->selectionModel()->setCurrentIndex(model_->index(pathLines_ - 1),
                                              QItemSelectionModel::ClearAndSelect);
    UpdateLabel();
}

void TDirectoryListBox::SetFileList(TFileListBox *list)
{
    fileList_ = list;
    if (fileList_)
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

void TDirectoryListBox::SetIntegralHeight(bool on)
{
    integralHeight_ = on;
    ApplyIntegralHeight();
}

void TDirectoryListBox::SetItemHeight(int height)
{
    itemHeight_ = qMax(1, height);
    delegate_->itemHeight = itemHeight_;
    View()->reset();
    View()->selectionModel()->setCurrentIndex(model_->index(pathLines_ - 1),
                                              QItemSelectionModel::ClearAndSelect);
    ApplyIntegralHeight();
}

void TDirectoryListBox::ApplyIntegralHeight()
{
    if (integralHeight_)
        CutToWholeRows(*this, View(), itemHeight_);
}

QStringList TDirectoryListBox::Items() const
{
    return model_->Names();
}

QString TDirectoryListBox::EntryDirectory(int index) const
{
    const QStringList &lines = model_->Names();
    if (index >= pathLines_)
        return JoinPath(directory_, lines.at(index));
    return QLatin1Char('/') + lines.mid(1, index).join(QLatin1Char('/'));
}

void TDirectoryListBox::OpenEntry(int index)
{
    if (index < 0 || index >= model_->rowCount())
        return;
    SetDirectory(EntryDirectory(index));
}

void TDirectoryListBox::CreateHandle()
{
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

enum class DriveKind { Fixed, Removable, Network, CdRom };

bool OneOf(const QByteArray &value, std::initializer_list<const char *> choices)
{
    for (const char *choice : choices)
        if (value == choice)
            return true;
    return false;
}

bool Below(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// The kernel's and the desktop's own file systems, and places where nobody keeps pictures.
bool IsSystemVolume(const QStorageInfo &volume)
{
    const QByteArray type = volume.fileSystemType();
    if (OneOf(type, {"proc",    "sysfs",           "devtmpfs",    "devpts",     "tmpfs",        "ramfs",
                     "cgroup",  "cgroup2",         "securityfs",  "debugfs",    "tracefs",      "pstore",
                     "bpf",     "configfs",        "fusectl",     "hugetlbfs",  "mqueue",       "binfmt_misc",
                     "autofs",  "efivarfs",        "nsfs",        "rpc_pipefs", "selinuxfs",    "squashfs",
                     "overlay", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse"}))
        return true;
    const QString root = volume.rootPath();
    if (Below(root, QStringLiteral("/run")))
        return !Below(root, QStringLiteral("/run/media"));
    for (const char *system : {"/proc", "/sys", "/dev", "/boot", "/efi", "/snap", "/var/lib", "/var/snap"})
        if (Below(root, QLatin1String(system)))
            return true;
    return false;
}

DriveKind KindOf(const QStorageInfo &volume)
{
    const QByteArray type = volume.fileSystemType();
    if (OneOf(type, {"nfs", "nfs4", "cifs", "smbfs", "smb3", "fuse.sshfs", "sshfs", "davfs", "fuse.rclone",
                     "afs", "ceph", "glusterfs", "9p"}))
        return DriveKind::Network;
    if (OneOf(type, {"iso9660", "udf"}))
        return DriveKind::CdRom;
    const QString root = volume.rootPath();
    if (Below(root, QStringLiteral("/media")) || Below(root, QStringLiteral("/run/media")))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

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

QStringList RootFirst(QStringList roots)
{
    roots.removeAll(QStringLiteral("/"));
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    roots.prepend(QStringLiteral("/"));
    return roots;
}

} // namespace

QStringList TDriveComboBox::MountedRoots()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || IsSystemVolume(volume))
            continue;
        roots.append(AbsolutePath(volume.rootPath()));
    }
    return RootFirst(roots);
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
        cleaned.append(AbsolutePath(root));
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
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QString &root : roots_) {
        DriveKind kind = DriveKind::Fixed;
        for (const QStorageInfo &volume : volumes)
            if (AbsolutePath(volume.rootPath()) == root)
                kind = KindOf(volume);
        combo->addItem(LoadGlyph(GlyphOf(kind)), root);
    }
    combo->setCurrentIndex(int(roots_.indexOf(drive_)));
}

QString TDriveComboBox::RootOf(const QString &directory) const
{
    QString best = QStringLiteral("/");
    for (const QString &root : roots_)
        if (root.size() > best.size() && Below(directory, root))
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
