#pragma once

#include <QStackedWidget>

class QListView;
class QStandardItemModel;
class QTreeView;
class TWAVStream;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The list of the archive's sounds in four view styles: one model and one selection, shown by a
// list view for the icon, small icon and list styles and by a tree view for the report style.
// Each item copies its entry's four texts; row i shows entry i, so an item needs no reference to
// the entry, and none can outlive it.
class TListView : public QStackedWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    TViewStyle ViewStyle() const { return viewStyle; }
    void SetViewStyle(TViewStyle style);

    // Appends an item showing the entry, with the given picture.
    void Add(const TWAVStream& entry, const QIcon& picture);
    void Clear();
    int Count() const;
    // The row of the first selected item in list order, or -1.
    int SelectedRow() const;

    // The width of each column, as the report view shows them.
    int ColumnCount() const;
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

signals:
    // A double click on an item, in any style.
    void DblClick();
    // The context menu was asked for at `globalPosition`.
    void ContextMenu(const QPoint& globalPosition);

private:
    QStandardItemModel* items;
    QListView* listView;
    QTreeView* treeView;
    TViewStyle viewStyle = vsIcon;
};
