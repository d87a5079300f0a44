#include "ui/Main.h"

#include "archive/EntryNumbers.h"
#include "ui/Application.h"
#include "ui/FileDialogs.h"
#include "ui/FileDrop.h"
#include "ui/FileNames.h"
#include "ui/Info.h"
#include "ui/ListView.h"
#include "ui/Pictures.h"
#include "ui_Main.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>

TfrmMain* frmMain = nullptr;
TDRSObject* drsArchive = nullptr;

BusyBracket::BusyBracket(TfrmMain& window, const QString& text) : window(window) { window.SetBusy(text, crHourGlass); }

BusyBracket::~BusyBracket() { window.SetBusy(QString(), crDefault); }

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>())
{
    frmMain = this;
    ui->setupUi(this);
    setWindowIcon(windowPicture());
    setUpToolPictures();
    setUpStatusBar();
    setUpCommands();
    setUpDropTarget();
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

void TfrmMain::setUpToolPictures()
{
    const std::pair<QAction*, ToolPicture> pictures[] = {
        {ui->btnOpen, ToolPicture::Open},           {ui->btnSave, ToolPicture::Save},
        {ui->btnSaveAs, ToolPicture::SaveAs},       {ui->btnBigIcons, ToolPicture::BigIcons},
        {ui->btnSmallIcons, ToolPicture::SmallIcons}, {ui->btnList, ToolPicture::List},
        {ui->btnReport, ToolPicture::Report},       {ui->btnProperties, ToolPicture::Properties},
    };
    for (const auto& [action, picture] : pictures)
        action->setIcon(toolPicture(picture));
}

// Status panels: the operation or "Modified", the progress bar, and an empty one.
void TfrmMain::setUpStatusBar()
{
    const int widths[] = {100, 125, 50};
    for (int index = 0; index < 3; ++index) {
        panels[index] = new QLabel(ui->StatusBar);
        panels[index]->setObjectName(QStringLiteral("StatusPanel%1").arg(index));
        panels[index]->setFixedWidth(widths[index]);
        ui->StatusBar->addWidget(panels[index]);
    }
    pbProgress = new QProgressBar(panels[1]);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    panels[1]->installEventFilter(this);
    statusNote = new QLabel(ui->StatusBar);
    statusNote->setObjectName(QStringLiteral("StatusNote"));
    statusNote->setMinimumWidth(1);
    ui->StatusBar->addPermanentWidget(statusNote, 1);
}

void TfrmMain::noteFormatChange(int index, const WAVInfo& before, const TWAVStream& entry)
{
    const WAVInfo after = inspectWAV(entry);
    const bool changed = after.formatText() != before.formatText();
    const QString note = QStringLiteral("Entry %1 now holds %2; it held %3")
                             .arg(QString::fromStdString(entryNumber(index)), QString::fromStdString(after.formatText()),
                                  QString::fromStdString(before.formatText()));
    statusNote->setText(changed ? note : QString());
    statusNote->setToolTip(statusNote->text());
}

// Menu items, tool buttons, the list's context menu and double click.
void TfrmMain::setUpCommands()
{
    popContext = new QMenu(this);
    popContext->setObjectName(QStringLiteral("popContext"));
    popContext->addActions({ui->tmiPlay, ui->tmiExport, ui->tmiProperties});
    connect(ui->tlvMain, &TListView::ContextMenu, popContext, [this](const QPoint& at) { popContext->popup(at); });

    bind(ui->tmiOpen, &TfrmMain::tmiOpenClick);
    bind(ui->tmiSave, &TfrmMain::tmiSaveClick);
    bind(ui->tmiSaveAs, &TfrmMain::tmiSaveAsClick);
    bind(ui->tmiClose, &TfrmMain::tmiCloseClick);
    bind(ui->tmiExit, &TfrmMain::tmiExitClick);
    bind(ui->tmiPlay, &TfrmMain::tmiPlayClick);
    bind(ui->tmiProperties, &TfrmMain::tmiPropertiesClick);
    // A tool button clicks its menu item, which does nothing while the item is disabled.
    connect(ui->btnOpen, &QAction::triggered, ui->tmiOpen, &QAction::trigger);
    connect(ui->btnSave, &QAction::triggered, ui->tmiSave, &QAction::trigger);
    connect(ui->btnSaveAs, &QAction::triggered, ui->tmiSaveAs, &QAction::trigger);
    connect(ui->btnProperties, &QAction::triggered, ui->tmiProperties, &QAction::trigger);
    const std::pair<QAction*, TViewStyle> views[] = {
        {ui->btnBigIcons, vsIcon}, {ui->btnSmallIcons, vsSmallIcon}, {ui->btnList, vsList}, {ui->btnReport, vsReport}};
    for (const auto& view : views)
        connect(view.first, &QAction::triggered, ui->tlvMain,
                [this, style = view.second] { ui->tlvMain->SetViewStyle(style); });
    connect(ui->tlvMain, &TListView::DblClick, this, [this] { guard([this] { tlvMainDblClick(); }); });
}

// The drop component; FormCreate points it at the list.
void TfrmMain::setUpDropTarget()
{
    tfdMainDrop = new TFileDrop(this);
    tfdMainDrop->setObjectName(QStringLiteral("tfdMainDrop"));
    tfdMainDrop->SetEnableDrop(true);
    tfdMainDrop->OnDrop = [this](TObject* Sender) { guard([this, Sender] { tfdMainDropDrop(Sender); }); };
}

// Made when first used, so that they do not hold up the window's appearance.
QFileDialog* TfrmMain::openDialog()
{
    if (!todOpen)
        todOpen = makeFileDialog(this, "todOpen", QStringLiteral("Open"), QStringLiteral("DRS Files (*.drs)"),
                                 QFileDialog::ExistingFile);
    return todOpen;
}

QFileDialog* TfrmMain::saveDialog()
{
    if (!todSave) {
        todSave = makeFileDialog(this, "todSave", QStringLiteral("Save"), QStringLiteral("DRS files (*.drs)"),
                                 QFileDialog::AnyFile);
        todSave->setAcceptMode(QFileDialog::AcceptSave);
        todSave->setOption(QFileDialog::DontConfirmOverwrite);
    }
    return todSave;
}

TfrmMain::~TfrmMain()
{
    // Another window may have made the globals its own since; they are left to it.
    if (drsArchive == archive.get())
        drsArchive = nullptr;
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::bind(QAction* action, void (TfrmMain::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] { guard([this, handler] { (this->*handler)(); }); });
}

void TfrmMain::FormCreate()
{
    archive = std::make_unique<TDRSObject>();
    drsArchive = archive.get();
    archive->OnChange = [this](TObject* Sender) { RefreshList(Sender); };
    archive->OnProgress = [this](TObject* Sender, std::int32_t Index) { ShowProgress(Sender, Index); };
    archive->OnModified = [this](TObject* Sender) { ShowModified(Sender); };
    archive->OnOpen = [this](TObject* Sender) { EnableFileCommands(Sender); };
    // The list empties whenever the archive closes, whatever closed it, so that it never shows
    // the sounds of a closed archive.
    archive->OnClose = [this](TObject* Sender) {
        ui->tlvMain->Clear();
        DisableFileCommands(Sender);
    };
    tfdMainDrop->SetDropControl(ui->tlvMain);
    DisableFileCommands(nullptr);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A failed close keeps the window open, so that the user can try again.
    if (guard([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void TfrmMain::FormClose()
{
    if (!archive)
        return;
    {
        BusyBracket busy(*this, QString());
        archive->Close();
    }
    if (drsArchive == archive.get())
        drsArchive = nullptr;
    archive.reset();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TfrmMain::FormResize()
{
    TListView* list = ui->tlvMain;
    int others = 0;
    for (int column = 0; column < list->ColumnCount() - 1; ++column)
        others += list->ColumnWidth(column);
    // The program's one window reads its width through frmMain, which is this window.
    list->SetColumnWidth(list->ColumnCount() - 1, frmMain->width() - others - 35);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panels[1] && event->type() == QEvent::Paint)
        StatusBarDrawPanel(ui->StatusBar, 1, panels[1]->rect());
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::StatusBarDrawPanel(QWidget*, int Panel, const QRect& Rect)
{
    if (Panel != 1)
        return;
    pbProgress->setGeometry(Rect.left() + 1, Rect.top() + 1, Rect.width() - 2, Rect.height() - 2);
}

void TfrmMain::tlvMainDblClick()
{
    TWAVStream* entry = selectedSound();
    if (!entry)
        return;
    BusyBracket busy(*this, QString());
    playSound(*entry);
}

TWAVStream* TfrmMain::selectedSound() const
{
    int row = ui->tlvMain->SelectedRow();
    return row >= 0 && archive && archive->Active() ? archive->Sounds(row) : nullptr;
}

void TfrmMain::tmiPlayClick() { tlvMainDblClick(); }

void TfrmMain::tmiPropertiesClick()
{
    TWAVStream* entry = selectedSound();
    if (!entry || !frmInfo)
        return;
    const int index = ui->tlvMain->SelectedRow();
    const WAVInfo before = inspectWAV(*entry);
    frmInfo->Execute(entry);
    // Whatever the dialog did, Cancel included: the directory follows the entries' sizes.
    archive->RebuildDirectory();
    noteFormatChange(index, before, *entry);
}

void TfrmMain::tmiOpenClick()
{
    QFileDialog* dialog = openDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    openArchive(dialog->selectedFiles().constFirst(), QStringLiteral("Loading..."));
}

void TfrmMain::openFromCommandLine(const QString& fileName)
{
    guard([this, &fileName] { openArchive(fileName, QStringLiteral("Loading...")); });
}

void TfrmMain::tfdMainDropDrop(TObject*)
{
    // Further dropped files are ignored.
    if (tfdMainDrop->Files().isEmpty())
        return;
    openArchive(tfdMainDrop->Files().constFirst(), QStringLiteral("Loading"));
}

void TfrmMain::openArchive(const QString& fileName, const QString& busyText)
{
    archive->Close();
    BusyBracket busy(*this, busyText);
    archive->Open(bytesFromText(fileName));
    setWindowTitle(QStringLiteral("Zumel - ") + QFileInfo(fileName).fileName());
}

void TfrmMain::tmiSaveClick()
{
    BusyBracket busy(*this, QStringLiteral("Saving..."));
    archive->Save();
}

void TfrmMain::tmiSaveAsClick()
{
    QFileDialog* dialog = saveDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    BusyBracket busy(*this, QStringLiteral("Saving..."));
    archive->SaveAs(bytesFromText(dialog->selectedFiles().constFirst()));
}

void TfrmMain::tmiCloseClick()
{
    BusyBracket busy(*this, QStringLiteral("Closing..."));
    archive->Close();
    setWindowTitle(QStringLiteral("Zumel"));
}

void TfrmMain::tmiExitClick() { close(); }

void TfrmMain::RefreshList(TObject*)
{
    TListView* list = ui->tlvMain;
    list->setUpdatesEnabled(false);
    list->Clear();
    if (archive->Active()) {
        const QIcon picture = itemPicture();
        for (std::int32_t i = 0; i < DRSEntryCount; ++i)
            list->Add(*archive->Sounds(i), picture);
    }
    list->setUpdatesEnabled(true);
}

void TfrmMain::ShowProgress(TObject*, std::int32_t Index)
{
    // The bar keeps moving during a long load or save, but a repaint per entry would cost more
    // than a short load itself: it repaints at most once a frame, and always for the last entry.
    // A progress bar repaints itself on every visible change, so that is held off here.
    pbProgress->setUpdatesEnabled(false);
    pbProgress->setValue(Index < 99 ? Index : 0);
    pbProgress->setUpdatesEnabled(true);
    if (Index == DRSEntryCount - 1 || !progressPainted.isValid() || progressPainted.hasExpired(FrameMilliseconds)) {
        pbProgress->repaint();
        progressPainted.start();
    }
}

void TfrmMain::ShowModified(TObject*)
{
    panels[0]->setText(archive->Modified() ? QStringLiteral("Modified") : QString());
}

void TfrmMain::EnableFileCommands(TObject*)
{
    setFileCommandsEnabled(true);
    statusNote->clear();
}

void TfrmMain::DisableFileCommands(TObject*)
{
    setFileCommandsEnabled(false);
    statusNote->clear();
}

void TfrmMain::setFileCommandsEnabled(bool enabled)
{
    for (QAction* command : {ui->btnSave, ui->btnSaveAs, ui->btnProperties, ui->tmiSave, ui->tmiSaveAs, ui->tmiClose})
        command->setEnabled(enabled);
}

void TfrmMain::SetBusy(const QString& Text, TCursor Cursor)
{
    // The override cursor is never stacked deeper than one.
    if (Cursor == crHourGlass) {
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    panels[0]->setText(Text);
    // The operation's name shows while it runs, before the event loop gets control back.
    panels[0]->repaint();
}
