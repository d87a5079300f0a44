/*
 * Drives modal windows from a 5 ms timer, which keeps firing inside the nested event loop that a
 * modal window runs while the code that opened it is blocked. box() and file() wrap their work in
 * on(), which queues steps; poll() compares the active modal window with the front step only, so
 * steps run strictly in order.
 */
#include "ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

void clickLater(QAbstractButton* button) { QTimer::singleShot(0, button, &QAbstractButton::click); }

ModalScript::ModalScript()
{
    connect(&timer, &QTimer::timeout, this, &ModalScript::poll);
    timer.start(5);
}

ModalScript::~ModalScript() = default;

ModalScript& ModalScript::on(const QString& title, std::function<void(QWidget*)> step)
{
    steps.push_back({title, std::move(step)});
    return *this;
}

ModalScript& ModalScript::box(const QString& title, QMessageBox::StandardButton button)
{
    return on(title, [this, title, button](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box)
            return;
        shown << title + QStringLiteral(": ") + box->text();
        box->button(button)->click();
    });
}

ModalScript& ModalScript::file(const QString& title, const QString& path)
{
    return on(title, [path](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog)
            return;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed as a user would: selectFile() drops the selection left from the last use, but finds
        // nothing until the folder has been read, so the full path goes into the name field.
        dialog->selectFile(path);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it, QDialog does not
    });
}

QStringList ModalScript::pending() const
{
    QStringList titles;
    for (const Step& step : steps)
        titles << step.title;
    return titles;
}

void ModalScript::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        unexpectedFor.invalidate();
        return;
    }
    if (steps.empty() || modal->windowTitle() != steps.front().title) {
        // An unmatched window is not wrong at once: between two steps the Properties window may
        // still be active while "Open" is awaited. The first sighting starts the clock, and a
        // later poll closes the window after 3000 ms.
        if (!unexpectedFor.isValid())
            unexpectedFor.start();
        else if (unexpectedFor.hasExpired(3000)) {
            shown << QStringLiteral("unexpected: ") + modal->windowTitle();
            modal->close();
            unexpectedFor.invalidate();
        }
        return;
    }
    unexpectedFor.invalidate();
    // The step leaves the queue before it runs, so done() is already true inside the last step,
    // and the local object keeps the function alive while it runs.
    Step step = std::move(steps.front());
    steps.pop_front();
    step.run(modal);
}
