/*
 * Shows one four-column item model through two views stacked in one widget. Both views share the
 * model and the selection, so adding, clearing and finding the selected row work alike in every
 * style, and a change of style keeps the selection. Column widths live in the tree view's header,
 * so they can be read and set while the list view is showing.
 */
#include "ui/ListView.h"

#include "sound/WAVStream.h"
#include "ui/FileNames.h"

#include <QHeaderView>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr QSize PictureSize(32, 32);

// Makes a cell the user cannot edit; Add builds the caption without it, so the caption alone stays
// editable.
QStandardItem* fixedItem(const std::string& bytes)
{
    auto* item = new QStandardItem(textFromBytes(bytes));
    item->setEditable(false);
    return item;
}

} // namespace

TListView::TListView(QWidget* parent)
    : QStackedWidget(parent), items(new QStandardItemModel(0, 4, this)), listView(new QListView(this)),
      treeView(new QTreeView(this))
{
    items->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Sampling"),
                                      QStringLiteral("Description")});

    listView->setObjectName(QStringLiteral("tlvMainIcons"));
    treeView->setObjectName(QStringLiteral("tlvMainReport"));
    listView->setModel(items);
    treeView->setModel(items);
    // Must follow both setModel calls, because setModel gives a view a new selection model and
    // would undo the sharing.
    treeView->setSelectionModel(listView->selectionModel());

    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(listView), static_cast<QAbstractItemView*>(treeView)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // A double click plays, so a caption is edited by clicking a selected item or with F2.
        view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        view->setIconSize(PictureSize);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QAbstractItemView::doubleClicked, this, &TListView::DblClick);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& at) { emit ContextMenu(view->viewport()->mapToGlobal(at)); });
        addWidget(view);
    }
    treeView->setRootIsDecorated(false);
    treeView->setUniformRowHeights(true);
    treeView->setItemsExpandable(false);
    // A stretched last section would take its width from the view instead of from SetColumnWidth.
    treeView->header()->setStretchLastSection(false);
    treeView->header()->setSectionsMovable(false);
    const int widths[] = {125, 75, 85, 140};
    for (int column = 0; column < 4; ++column)
        SetColumnWidth(column, widths[column]);

    SetViewStyle(vsIcon);
}

void TListView::SetViewStyle(TViewStyle style)
{
    viewStyle = style;
    if (style == vsReport) {
        setCurrentWidget(treeView);
        return;
    }
    // vsSmallIcon and vsList both use ListMode and differ only in flow: rows from left to right
    // against columns from top to bottom.
    listView->setViewMode(style == vsIcon ? QListView::IconMode : QListView::ListMode);
    listView->setFlow(style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
    listView->setWrapping(true);
    listView->setResizeMode(QListView::Adjust);
    listView->setGridSize(style == vsIcon ? QSize(76, 60) : QSize());
    listView->setSpacing(style == vsIcon ? 0 : 2);
    listView->setWordWrap(style == vsIcon);
    // Items stay arranged: no free moving, which would also make the view take drops itself.
    listView->setMovement(QListView::Static);
    setCurrentWidget(listView);
}

void TListView::Add(const TWAVStream& entry, const QIcon& picture)
{
    auto* caption = new QStandardItem(picture, textFromBytes(entry.SourceFile()));
    items->appendRow({caption, fixedItem(entry.SizeText()), fixedItem(entry.SampleRateText()),
                      fixedItem(entry.Description())});
}

// Removes rows only; the model's own clear() would also drop the columns and their headings.
void TListView::Clear() { items->removeRows(0, items->rowCount()); }

int TListView::Count() const { return items->rowCount(); }

int TListView::SelectedRow() const
{
    // The indexes come in no guaranteed row order and may hold several columns of one row, so the
    // smallest row is searched for: with rows 5 and 2 selected, the result is 2.
    const QModelIndexList selected = listView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    auto first = std::min_element(selected.begin(), selected.end(),
                                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return first->row();
}

int TListView::ColumnCount() const { return items->columnCount(); }

int TListView::ColumnWidth(int column) const { return treeView->header()->sectionSize(column); }

// A narrow window makes FormResize ask for a negative width: at 300 with the starting widths, 300
// - 285 - 35 = -20, which becomes 0 here.
void TListView::SetColumnWidth(int column, int width) { treeView->header()->resizeSection(column, std::max(width, 0)); }
