#include "UiFixtures.h"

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

void ShownWindow::expectNoArchive() const
{
    QCOMPARE(list()->Count(), 0);
    QVERIFY(!drsArchive->Active());
    for (QAction* command : {form().tmiSave, form().tmiSaveAs, form().tmiClose, form().btnSave, form().btnSaveAs,
                             form().btnProperties})
        QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    QCOMPARE(panel0(), QString());
    QVERIFY(!QApplication::overrideCursor());
}

void ShownWindow::select(std::initializer_list<int> rows) const
{
    for (int row : rows)
        list()->iconView()->selectionModel()->select(list()->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
