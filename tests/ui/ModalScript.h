#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>

// Clicks `button` once control is back in the event loop, so that a step never runs a nested
// modal loop itself.
void clickLater(QAbstractButton* button);

// Answers the modal boxes and dialogs that a command opens, in the order they are expected, and
// records what each box said. Each step waits for a modal window with its title. A modal window
// that no step expects is closed after a while and recorded as "unexpected: title", so that a
// test fails instead of waiting for ever.
class ModalScript : public QObject {
    Q_OBJECT
public:
    ModalScript();
    ~ModalScript() override;

    // A message box titled `title`: records its text and presses `button`.
    ModalScript& box(const QString& title, QMessageBox::StandardButton button = QMessageBox::Ok);
    // A file dialog titled `title`: chooses `path`, or cancels when `path` is empty.
    ModalScript& file(const QString& title, const QString& path);
    // Any modal window titled `title`: runs `step` on it.
    ModalScript& on(const QString& title, std::function<void(QWidget*)> step);

    bool done() const { return steps.empty(); }
    // The titles still waited for, for a failure message.
    QStringList pending() const;

    QStringList shown; // "title: text" of every box answered

private:
    void poll();

    struct Step {
        QString title;
        std::function<void(QWidget*)> run;
    };
    std::deque<Step> steps;
    QTimer timer;
    QElapsedTimer unexpectedFor;
};
