#include "ui/Info.h"

#include "archive/DRS.h"
#include "archive/EntryNumbers.h"
#include "sound/WAVStream.h"
#include "ui/Application.h"
#include "ui/FileDialogs.h"
#include "ui/FileNames.h"
#include "ui/Main.h"
#include "ui_Info.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>

TfrmInfo* frmInfo = nullptr;

TfrmInfo::TfrmInfo(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmInfo>())
{
    frmInfo = this;
    ui->setupUi(this);
    // A fixed dialog frame with no title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(339, 376);
    // A group box's caption sits on its frame's top line, as the dialog was laid out for: the
    // line runs through the middle of the caption, well above the first row of each box. Left to
    // the style, the frame would start below the caption and run through the first rows.
    const QString onTheLine = QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }");
    for (QGroupBox* box : {ui->grpInfo, ui->grpStats})
        box->setStyleSheet(onTheLine);
    // Labels take the width of their text, whatever the font the desktop puts in for Arial.
    for (QLabel* label : findChildren<QLabel*>(Qt::FindChildrenRecursively))
        if (label->parentWidget() == ui->grpInfo || label->parentWidget() == ui->grpStats)
            label->adjustSize();

    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    const std::pair<QPushButton*, void (TfrmInfo::*)()> handlers[] = {
        {ui->btnApply, &TfrmInfo::btnApplyClick},
        {ui->btnPlay, &TfrmInfo::btnPlayClick},
        {ui->btnLoadWAV, &TfrmInfo::btnLoadWAVClick},
    };
    for (const auto& [button, handler] : handlers)
        connect(button, &QPushButton::clicked, this,
                [this, run = handler] { guard([this, run] { (this->*run)(); }); });
    ui->txtDesc->installEventFilter(this);
}

TfrmInfo::~TfrmInfo()
{
    if (frmInfo == this)
        frmInfo = nullptr;
}

// Made when first used: see makeFileDialog.
QFileDialog* TfrmInfo::openDialog()
{
    if (!todOpen)
        todOpen = makeFileDialog(this, "todOpen", QStringLiteral("Open"), QStringLiteral("WAV files (*.wav)"),
                                 QFileDialog::AnyFile);
    return todOpen;
}

bool TfrmInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->txtDesc && event->type() == QEvent::FocusIn)
        txtDescEnter();
    return QDialog::eventFilter(watched, event);
}

void TfrmInfo::keyPressEvent(QKeyEvent* event)
{
    // No button is the cancel button: Escape does not close the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmInfo::Execute(TWAVStream* Entry)
{
    CurrentSound = Entry;
    ShowSound(*Entry);
    if (exec() == QDialog::Rejected)
        return;
    btnApplyClick();
    ui->btnApply->setEnabled(false);
}

void TfrmInfo::ShowSound(const TWAVStream& Entry)
{
    const std::pair<QLabel*, QString> values[] = {
        {ui->lblSize, QString::fromStdString(Entry.SizeText())},
        {ui->lblOffset, QString::number(Entry.Offset() / 1000) + QStringLiteral("Kb")},
        {ui->lblSample, QString::fromStdString(Entry.SampleRateText())},
        {ui->lblChannels, QString::number(Entry.Channels())},
        {ui->lblFormatTag, QString::fromStdString(Entry.FormatTagText())},
        {ui->lblHeaderLength, QString::fromStdString(Entry.HeaderLengthText())},
    };
    for (const auto& [label, text] : values) {
        label->setText(text);
        label->adjustSize();
    }
    ui->txtSourceFile->setText(textFromBytes(Entry.SourceFile()));
    ui->txtDesc->setText(textFromBytes(Entry.Description()));
    ui->pgcMain->setTabText(ui->pgcMain->indexOf(ui->tbsProperties), QFileInfo(ui->txtSourceFile->text()).fileName());
}

void TfrmInfo::btnPlayClick()
{
    // The hourglass shows over the Play button only; it goes also when playing fails.
    ui->btnPlay->setCursor(Qt::WaitCursor);
    auto restore = qScopeGuard([this] { ui->btnPlay->unsetCursor(); });
    playSound(*CurrentSound);
}

void TfrmInfo::btnLoadWAVClick()
{
    QFileDialog* dialog = openDialog();
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        ui->txtSourceFile->setText(dialog->selectedFiles().constFirst());
    ui->btnApply->setEnabled(true);
}

void TfrmInfo::txtDescEnter() { ui->btnApply->setEnabled(true); }

namespace {

// A word as a shell reads it: quoted when it holds anything but letters, digits and "_./:-".
QString shellWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// The entry's number in the open archive, as zumel-cli takes it; empty when it is none of its.
QString entryNumberOf(const TWAVStream* entry)
{
    for (int index = 0; drsArchive && drsArchive->Active() && index < DRSEntryCount; ++index)
        if (drsArchive->Sounds(index) == entry)
            return QString::fromStdString(entryNumber(index));
    return {};
}

} // namespace

// A file that is no WAV file keeps its box's text; its details say what the file is and how to
// make a WAV file of it in this entry's format.
InvalidWAVFile TfrmInfo::withTheWayOn(const InvalidWAVFile& failure) const
{
    const QString file = textFromBytes(failure.file()), index = entryNumberOf(CurrentSound);
    QString details = file + QStringLiteral(": ") + textFromBytes(failure.reason()) + QLatin1Char('.');
    if (!failure.kind().empty() && !index.isEmpty())
        details += QStringLiteral("\nzumel-cli convert %1 %2 --like %3 makes it one.")
                       .arg(shellWord(file), shellWord(QFileInfo(file).completeBaseName() + QStringLiteral(".wav")),
                            shellWord(textFromBytes(drsArchive->Path()) + QLatin1Char(':') + index));
    return InvalidWAVFile(failure.file(), failure.kind(), bytesFromText(details));
}

void TfrmInfo::btnApplyClick()
{
    // The source first, then the description: a failed replacement stops before the description.
    std::string source = bytesFromText(ui->txtSourceFile->text());
    try {
        if (source != CurrentSound->SourceFile())
            CurrentSound->LoadFromWAVFile(source);
    } catch (const InvalidWAVFile& failure) {
        throw withTheWayOn(failure);
    }
    std::string description = bytesFromText(ui->txtDesc->text());
    if (description != CurrentSound->Description())
        CurrentSound->SetDescription(description);
    ShowSound(*CurrentSound);
    ui->btnApply->setEnabled(false);
}
