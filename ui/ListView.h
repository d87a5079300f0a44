#pragma once

#include <QStackedWidget>

class QListView;
class QStandardItemModel;
class QTreeView;
class TWAVStream;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The list of the archive's sounds in four view styles: one model and one selection, shown by a
// list view for the icon, small icon and list styles and by a tree view for the report style.
// Each item copies its entry's four texts and keeps a reference to the entry, which it does not own.
class TListView : public QStackedWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    TViewStyle ViewStyle() const { return viewStyle; }
    void SetViewStyle(TViewStyle style);

    // Appends an item for the entry, with the given picture.
    void Add(TWAVStream* entry, const QIcon& picture);
    void Clear();
    int Count() const;
    // The entry of the first selected item in list order, or nullptr.
    TWAVStream* Selected() const;
    // The entry behind row `row`.
    TWAVStream* EntryAt(int row) const;

    QStandardItemModel* model() const { return items; }
    QListView* iconView() const { return listView; }
    QTreeView* reportView() const { return treeView; }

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
