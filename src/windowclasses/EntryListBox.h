#pragma once
// What the file list and the directory list share: a list view over one list of names, rows of one
// height indented by their level, a height cut to whole rows, and the glyphs of the entries.

#include "Controls.h"

#include <QIcon>
#include <QStringList>

class QListView;
class QModelIndex;
class NameListModel;
class RowDelegate;

class TEntryListBox : public TControl {
public:
    // On, the height is cut to whole entries (at least one).
    void SetIntegralHeight(bool on);
    void SetItemHeight(int height);

protected:
    explicit TEntryListBox(TWinControl *parent);

    QListView *View() const;
    // The names shown, reset at once: a list of 100,000 files costs one list of strings. The first
    // `pathLines` rows are the lines of a path, each indented one level further and shown with the
    // path glyph; the other rows are indented one level below the last path line and shown with the
    // row glyph.
    void SetNames(QStringList names, int pathLines = 0);
    const QStringList &Names() const;
    void SetGlyphs(const QIcon &pathGlyph, const QIcon &rowGlyph);
    QModelIndex EntryIndex(int row) const;
    // Makes the row the current and only selected one.
    void MakeCurrent(int row);
    void ApplyIntegralHeight();
    // The view forgets its current entry when a new row height resets it: put it back.
    virtual void RestoreCurrentEntry() = 0;

private:
    NameListModel *model_;
    RowDelegate *delegate_;
    int itemHeight_ = 16;
    bool integralHeight_ = false;
};
