#include "EntryListBox.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int IndentRole = Qt::UserRole + 1;
constexpr int IndentStep = 8;
constexpr int MostIndentLevels = 8;

// A list in which a click below the last entry keeps the selection: the user cannot select nothing.
// While nothing is selected, the moving keys start before the first entry: the entry that the view
// shows as current on getting the focus is not yet chosen, so the first Down chooses the first entry
// instead of skipping it.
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
    void keyPressEvent(QKeyEvent *event) override
    {
        const int row = selectionModel()->hasSelection() ? -1 : RowFromNothing(*event);
        if (row < 0) {
            QListView::keyPressEvent(event);
            return;
        }
        const QModelIndex entry = model()->index(row, 0, rootIndex());
        selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
        scrollTo(entry);
        event->accept();
    }

private:
    // The entry that a moving key selects from before the first one; -1 for any other key.
    int RowFromNothing(const QKeyEvent &event) const
    {
        const int count = model()->rowCount(rootIndex());
        if (count == 0 || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return -1;
        switch (event.key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            return 0;
        case Qt::Key_End:
            return count - 1;
        case Qt::Key_PageDown:
            // The last entry of the first page, as a page down from the top shows it.
            return qMin(count, RowsPerPage()) - 1;
        default:
            return -1;
        }
    }
    int RowsPerPage() const
    {
        const int rowHeight = sizeHintForRow(0);
        return rowHeight > 0 ? qMax(1, viewport()->height() / rowHeight) : 1;
    }
};

} // namespace

// Names over one string list, reset once per reading, so that an entry costs nothing but its name.
class NameListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void SetNames(QStringList names, int pathLines)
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
        // The style's own focus frame shows on some styles only, and on some only after keyboard use;
        // these lists mark their current entry with a dotted rectangle whenever they have the focus, so
        // that a keyboard user always sees where the moving keys start.
        const bool focused = shifted.state.testFlag(QStyle::State_HasFocus);
        shifted.state.setFlag(QStyle::State_HasFocus, false);
        initStyleOption(&shifted, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &shifted, painter, widget);
        DrawGlyphAndText(painter, shifted);
        if (focused)
            DrawFocusMark(painter, shifted);
    }

private:
    // A row: the glyph 2 px from the left, the name 4 px after it, cut at the edge. A
    // style's own margins would take the few pixels that a name like FOOTWORK.JAM needs beside its
    // glyph while the scroll bar is shown.
    static void DrawGlyphAndText(QPainter *painter, const QStyleOptionViewItem &row)
    {
        constexpr int GlyphLeft = 2;
        constexpr int GlyphGap = 4;
        int textLeft = row.rect.left() + GlyphLeft;
        if (!row.icon.isNull()) {
            const QSize glyph = row.decorationSize;
            const QRect place(textLeft, row.rect.top() + (row.rect.height() - glyph.height()) / 2,
                              glyph.width(), glyph.height());
            const bool enabled = row.state.testFlag(QStyle::State_Enabled);
            const QIcon::Mode mode = !enabled                                     ? QIcon::Disabled
                                     : row.state.testFlag(QStyle::State_Selected) ? QIcon::Selected
                                                                                  : QIcon::Normal;
            row.icon.paint(painter, place, Qt::AlignCenter, mode);
            textLeft = place.right() + 1 + GlyphGap;
        }
        const QPalette::ColorGroup group =
            row.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QPalette::ColorRole role =
            row.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(row.font);
        painter->setPen(row.palette.color(group, role));
        const QRect text(textLeft, row.rect.top(), row.rect.right() + 1 - textLeft, row.rect.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.text);
        painter->restore();
    }

    static void DrawFocusMark(QPainter *painter, const QStyleOptionViewItem &option)
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        QPen dotted(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text), 0);
        dotted.setDashPattern({1, 1});
        painter->save();
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

TEntryListBox::TEntryListBox(TWinControl *parent) : TControl(parent, new EntryListView(HostOf(parent)))
{
    QListView *view = View();
    model_ = new NameListModel(view);
    delegate_ = new RowDelegate(view);
    view->setModel(model_);
    view->setItemDelegate(delegate_);
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setIconSize(QSize(16, 16));
    view->setFocusPolicy(Qt::StrongFocus);
}

QListView *TEntryListBox::View() const
{
    return static_cast<QListView *>(Widget());
}

void TEntryListBox::SetNames(QStringList names, int pathLines)
{
    model_->SetNames(std::move(names), pathLines);
}

const QStringList &TEntryListBox::Names() const
{
    return model_->Names();
}

void TEntryListBox::SetGlyphs(const QIcon &pathGlyph, const QIcon &rowGlyph)
{
    model_->SetGlyphs(pathGlyph, rowGlyph);
}

QModelIndex TEntryListBox::EntryIndex(int row) const
{
    return model_->index(row);
}

void TEntryListBox::MakeCurrent(int row)
{
    View()->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

void TEntryListBox::SetIntegralHeight(bool on)
{
    integralHeight_ = on;
    ApplyIntegralHeight();
}

void TEntryListBox::SetItemHeight(int height)
{
    itemHeight_ = qMax(1, height);
    delegate_->itemHeight = itemHeight_;
    // The view keeps the size of its entries until it is reset, which also drops its current entry.
    View()->reset();
    RestoreCurrentEntry();
    ApplyIntegralHeight();
}

void TEntryListBox::ApplyIntegralHeight()
{
    if (!integralHeight_)
        return;
    const int frame = 2 * View()->frameWidth();
    const int rows = qMax(1, (Height() - frame) / itemHeight_);
    const int height = frame + rows * itemHeight_;
    if (height != Height())
        SetHeight(height);
}
