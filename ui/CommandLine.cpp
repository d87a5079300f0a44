/*
 * Turns the program's raw arguments into a CommandLine that names a file to open or carries a text
 * and an exit status. argumentsOf decodes the arguments and parseCommandLine interprets them, with
 * the program's name expected first. Nothing is printed and no application is created here; acting
 * on the result is left to the caller.
 */
#include "ui/CommandLine.h"

#include "ui/FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zumel: an editor for the 144 sounds of a DRS archive."));
    const QCommandLineOption help = parser.addHelpOption();
    // -V and --version, as zumel-cli takes them, and Qt's own -v.
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A DRS archive to open, as File, Open would."),
                                 QStringLiteral("[file]"));
    // Qt's own options stay usable; the application takes them from the command line itself.
    for (const char* name : {"platform", "display", "style", "stylesheet", "geometry", "qwindowgeometry", "qwindowtitle"}) {
        // The value name makes the option take the next argument, so "-platform xcb a.drs" leaves
        // only a.drs as positional.
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // By default "-platform" would be read as a cluster of one-letter options; as a long name it
    // matches whole, and -v and -V still match.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    CommandLine command;
    // Unlike process(), parse() returns on an error instead of ending the program. Errors are
    // tested first, so "--help --bogus" gives status 2.
    if (!parser.parse(arguments)) {
        command.exitStatus = 2;
        command.text = parser.errorText() + QStringLiteral("\n");
    } else if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        command.exitStatus = 0;
        // No application exists yet to tell the parser the program's name.
        const QString program = QFileInfo(arguments.constFirst()).fileName();
        command.text = parser.helpText().replace(QStringLiteral("<executable_name>"), program);
    } else if (parser.isSet(version)) {
        command.exitStatus = 0;
        command.text = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
                       QLatin1Char('\n');
    } else if (!parser.positionalArguments().isEmpty()) {
        command.file = parser.positionalArguments().constFirst();
    }
    return command;
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << textFromBytes(argv[i]);
    return arguments;
}
