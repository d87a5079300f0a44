#include "UiFixtures.h"

#include "ModalScript.h"

#include "ui/Application.h"
#include "ui/QtPrompter.h"

#include <QListView>
#include <QStandardItemModel>

int runUiTests(QObject& tests, int argc, char** argv)
{
    qputenv("SDL_AUDIODRIVER", "dummy");
    ZumelApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zumel"));
    QtPrompter prompter;
    installPrompter(&prompter);
    int failed = QTest::qExec(&tests, argc, argv);
    installPrompter(nullptr);
    return failed;
}

QStringList windowsLeftOpen()
{
    QStringList open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            open << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle());
    if (QWidget* modal = QApplication::activeModalWidget())
        open << QStringLiteral("modal ") + modal->windowTitle();
    return open;
}

ArchiveOnDisk::ArchiveOnDisk() { fixtures::writeFile(path, image); }

ShownWindow::ShownWindow() : window(new TfrmMain), info(new TfrmInfo)
{
    window->show();
    activate();
}

void ShownWindow::activate() const
{
    // Keyboard shortcuts go to the application's active window, which follows the platform's.
    window->activateWindow();
    if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == window; }))
        qWarning("the main window did not become active");
}

ShownWindow::~ShownWindow()
{
    delete info;
    delete window;
}

QString ShownWindow::archiveShown() const
{
    if (list()->Count() != 0)
        return QStringLiteral("the list holds %1 items").arg(list()->Count());
    if (drsArchive->Active())
        return QStringLiteral("the archive is open");
    for (QAction* command : {form().tmiSave, form().tmiSaveAs, form().tmiClose, form().btnSave, form().btnSaveAs,
                             form().btnProperties})
        if (command->isEnabled())
            return command->objectName() + QStringLiteral(" is enabled");
    if (!panel0().isEmpty())
        return QStringLiteral("panel 0 says ") + panel0();
    if (QApplication::overrideCursor())
        return QStringLiteral("the hourglass shows");
    return {};
}

QString ShownWindow::openFromMenu(const std::string& path) const
{
    ModalScript script;
    script.file(QStringLiteral("Open"), qpath(path));
    form().tmiOpen->trigger();
    return script.pending().join(QStringLiteral(", "));
}

void ShownWindow::select(std::initializer_list<int> rows) const
{
    for (int row : rows)
        list()->iconView()->selectionModel()->select(list()->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
