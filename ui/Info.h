#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmInfo;
}
class InvalidWAVFile;
class QFileDialog;
class TWAVStream;

// The Properties dialog: one sound's statistics, its source and description. The user can play
// the sound, choose a WAV file to replace it and edit its description; Apply and OK apply the
// changes to the entry, Cancel skips what is still pending.
class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* parent = nullptr);
    ~TfrmInfo() override;

    // Shows the dialog modally for Entry; OK applies the changes, which may raise.
    void Execute(TWAVStream* Entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowSound(const TWAVStream& Entry);
    // Handlers of the dialog's buttons and fields.
    void btnPlayClick();
    void btnLoadWAVClick();
    void txtDescEnter();
    void btnApplyClick();
    InvalidWAVFile withTheWayOn(const InvalidWAVFile& failure) const;

    // The entry shown; still the last one after the dialog has closed.
    TWAVStream* CurrentSound = nullptr;
    // Made on first use: see makeFileDialog.
    QFileDialog* openDialog();

    std::unique_ptr<Ui::TfrmInfo> ui;
    QFileDialog* todOpen = nullptr;
};

// The one Properties dialog, made at start-up right after the main window.
extern TfrmInfo* frmInfo;
