/*
 * Wraps QCommandLineParser with the tool's option set and its reading of the results. Options
 * added through this class are remembered by name, so wasGiven never asks the parser about a name
 * it never defined. Path values are resolved against a base folder and written with forward
 * slashes. A lenient pass reparses a failing command line from what the parser recognised and
 * drops the rest. It reports the errors on standard error, and optionally in a message box, before
 * process() runs. outcomeOf predicts the result of such a run without exiting.
 */
#include "toolkit/windows/kvcommandlineoptions.h"

#include "toolkit/core/logcategories.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace velden::config_toolkit {

namespace {

// Uses the class's translation context, so these free helpers share its translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("velden::config_toolkit::KvCommandLineOptions", text);
}

QString deprecated(const QString &text)
{
    return QStringLiteral("[DEPRECATED] Replaced by --check-mpn-list. %1").arg(text);
}

QString withExtraText(const QString &description, const QString &extraText)
{
    if (extraText.isEmpty())
        return description;
    return QStringLiteral("%1\n%2").arg(description, extraText);
}

// Splits on carriage return, comma or blank and drops empty pieces: "A, B,,C" gives A, B and C.
QStringList splitMpns(const QString &value)
{
    static const QRegularExpression separators(QStringLiteral("[\\r, ]"));
    return value.split(separators, Qt::SkipEmptyParts);
}

QString slashed(const QString &text)
{
    // Converts native separators to '/', so logs and paths look the same on every platform.
    return QDir::fromNativeSeparators(text);
}

// Response-file style arguments ("@...") are never processed.
QStringList withoutAtArguments(const QStringList &arguments)
{
    QStringList args;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('@')))
            args.append(argument);
    }
    return args;
}

QString helpAlias()
{
    return QStringLiteral("?");
}

// The report as rich text: the errors as they are, wrapping; the help in the fixed-pitch font
// with its lines kept whole, so that its columns line up. The texts quote the user's input
// and are escaped.
QString reportBoxText(const QString &errors, const QString &help)
{
    // Quotes are removed from the family because it is placed inside a single-quoted CSS value.
    QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    family.remove(QLatin1Char('\''));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p><pre style=\"font-family:'%2'\">%3</pre>")
        .arg(errors.toHtmlEscaped(), family.toHtmlEscaped(), help.toHtmlEscaped());
}

} // namespace

// The standard set, in order: help and version, the design file with its positional argument, the
// hidden application folder, the hidden library option and the three check options.
KvCommandLineOptions::KvCommandLineOptions(QString description, bool addStandardOptions, QDir baseDirectory)
    : m_baseDirectory(std::move(baseDirectory))
{
    if (!description.isEmpty())
        setApplicationDescription(description);
    if (addStandardOptions) {
        addHelpOption();
        addVersionOption();
        addDesignFileArgument(true);
        addAppDirOption();
        addLibraryOption(QString(), true);
        addCheckOptions(
            tr("Checks the MPN list against the contents of the design file. [comma separated list]"),
            tr("Checks the combined device and additional devices against the contents of the design file."),
            tr("Checks the combined device and additional devices against the contents of the design file. "
               "[comma separated list]"));
    }
}

QCommandLineOption KvCommandLineOptions::addHelpOption()
{
    const QCommandLineOption help = QCommandLineParser::addHelpOption();
    m_helpOption = true;
    // The '?' alias is added, hidden from the help text, only when the parser's own help option
    // lacks it. It goes straight to the base parser, so wasGiven never reports it and
    // asksForHelpOrVersion checks it by isSet.
    if (!help.names().contains(helpAlias())) {
        QCommandLineOption alias(helpAlias(), help.description());
        alias.setFlags(QCommandLineOption::HiddenFromHelp);
        QCommandLineParser::addOption(alias);
    }
    return help;
}

QCommandLineOption KvCommandLineOptions::addVersionOption()
{
    m_versionOption = true;
    return QCommandLineParser::addVersionOption();
}

// Records every name of the option, even when the base parser rejects it.
bool KvCommandLineOptions::addOption(const QCommandLineOption &option)
{
    for (const QString &name : option.names())
        m_addedOptionNames.insert(name);
    return QCommandLineParser::addOption(option);
}

bool KvCommandLineOptions::addOptions(const QList<QCommandLineOption> &options)
{
    bool all = true;
    // The call comes first in the && so that an earlier failure does not stop later options from
    // being added.
    for (const QCommandLineOption &option : options)
        all = addOption(option) && all;
    return all;
}

void KvCommandLineOptions::addValueOption(const QStringList &names, const QString &description,
                                          const QString &valueName, bool hidden)
{
    QCommandLineOption option(names, description, valueName);
    if (hidden)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    addOption(option);
}

void KvCommandLineOptions::addAppDirOption(const QString &extraText)
{
    addValueOption({appDirOptionName},
                   withExtraText(tr("Opens all files in the context of the provided application/project."), extraText),
                   QStringLiteral("application_directory"), true);
}

void KvCommandLineOptions::addDesignFileArgument(bool withPositional)
{
    const QString description = tr("Opens or creates the *.velden\nfile provided.");
    addValueOption({QStringLiteral("d"), designOptionName}, description, QStringLiteral("design_file"));
    if (withPositional) {
        addPositionalArgument(QStringLiteral("[design_file]"), description);
        // Counted so that the lenient pass can report a wrong number of positional arguments.
        ++m_positionalArgumentCount;
    }
}

void KvCommandLineOptions::addConfigFileArgument()
{
    addValueOption({QStringLiteral("c"), configOptionName}, tr("Path to the\nconfiguration file."),
                   QStringLiteral("config_file"));
    // The positional config file exists only when a QApplication runs, not in a plain core
    // application.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        addPositionalArgument(QStringLiteral("[config_file]"), tr("Opens the configuration file provided."));
        ++m_positionalArgumentCount;
    }
}

void KvCommandLineOptions::addOutputDirOption()
{
    addValueOption({QStringLiteral("o"), outputDirOptionName},
                   tr("The path to the\ngenerated source directory. It is either an absolute path or a path "
                      "relative to the configuration file parent directory."),
                   QStringLiteral("dir"));
}

void KvCommandLineOptions::addLibraryOption(const QString &extraText, bool hidden)
{
    addValueOption(
        {QStringLiteral("l"), libraryOptionName},
        withExtraText(tr("Path(s) to the device support libraries (including file name). [comma separated list]"),
                      extraText),
        QStringLiteral("library"), hidden);
}

void KvCommandLineOptions::addCleanOption()
{
    addOption(QCommandLineOption({cleanOptionName}, tr("Removes the generated files from the output folder.")));
}

void KvCommandLineOptions::addNameOption()
{
    addValueOption({QStringLiteral("n"), nameOptionName},
                   tr("Peripheral instance name.\nUse \"-n\" for the UNIX system (For more details, see: ICCCM "
                      "section 4.1.2.5. WM_CLASS Property)."),
                   QStringLiteral("name"));
}

void KvCommandLineOptions::addCheckOptions(const QString &mpnListText, const QString &mcuText,
                                           const QString &coprocessorsText)
{
    addValueOption({checkMpnListOptionName}, mpnListText, tr("mpn-list"));
    // The MCU and coprocessor checks are still accepted, but their help text says they are
    // deprecated.
    addValueOption({checkMcuOptionName}, deprecated(mcuText), tr("mpn"));
    addValueOption({checkCoprocessorsOptionName}, deprecated(coprocessorsText), tr("mpn-list"));
}

void KvCommandLineOptions::addSetDeviceOption()
{
    addValueOption({setDeviceOptionName}, tr("Updates the design with the specified devices. [comma separated list]"),
                   QStringLiteral("mpn-list"));
}

bool KvCommandLineOptions::wasGiven(const QString &name) const
{
    // Only names added through addOption count; any other name is reported as not given without
    // asking the parser.
    if (m_addedOptionNames.isEmpty() || !m_addedOptionNames.contains(name))
        return false;
    return isSet(name);
}

bool KvCommandLineOptions::wasGiven(const QCommandLineOption &option) const
{
    // An option counts only when all of its names were added here.
    for (const QString &name : option.names()) {
        if (!m_addedOptionNames.contains(name))
            return false;
    }
    return isSet(option);
}

QString KvCommandLineOptions::designFile() const
{
    // The option wins over the first positional argument; with neither, the result stays empty.
    QString path = wasGiven(designOptionName) ? value(designOptionName) : QString();
    if (path.isEmpty()) {
        const QStringList positional = positionalArguments();
        if (!positional.isEmpty())
            path = positional.first();
    }
    return absolutePath(path);
}

QString KvCommandLineOptions::absolutePath(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    // Relative paths resolve against the base folder and absolute ones stay as they are: with base
    // /home/u, "a/b" becomes /home/u/a/b.
    return slashed(m_baseDirectory.absoluteFilePath(path));
}

QString KvCommandLineOptions::pathValue(const QString &optionName) const
{
    if (!wasGiven(optionName))
        return QString();
    return absolutePath(value(optionName));
}

QStringList KvCommandLineOptions::pathListValue(const QString &optionName) const
{
    QStringList paths;
    if (!wasGiven(optionName))
        return paths;
    // Example: "a,,b" gives two paths, each made absolute; blanks are not separators here, unlike
    // in MPN lists.
    for (const QString &part : value(optionName).split(QLatin1Char(','), Qt::SkipEmptyParts))
        paths.append(absolutePath(part));
    return paths;
}

std::optional<KvMpnCheckRequest> KvCommandLineOptions::mpnCheckRequest() const
{
    const bool mcuGiven = wasGiven(checkMcuOptionName);
    const bool coprocessorsGiven = wasGiven(checkCoprocessorsOptionName);
    const bool mpnListGiven = wasGiven(checkMpnListOptionName);
    if (!mcuGiven && !coprocessorsGiven && !mpnListGiven)
        return std::nullopt;
    // Null when no check option was given; otherwise each missing part is empty. Only the MPN-list
    // option with "A,B" gives an empty MCU, no coprocessors and the list A, B.
    return KvMpnCheckRequest(mcuGiven ? value(checkMcuOptionName) : QString(),
                             coprocessorsGiven ? splitMpns(value(checkCoprocessorsOptionName)) : QStringList(),
                             mpnListGiven ? splitMpns(value(checkMpnListOptionName)) : QStringList());
}

void KvCommandLineOptions::processArguments(const QCoreApplication &, bool lenient)
{
    // The application argument is not used; the arguments are read from QCoreApplication.
    processArgumentList(QCoreApplication::arguments(), lenient);
}

QStringList KvCommandLineOptions::lenientArguments(const QStringList &arguments, QString *errors)
{
    const QStringList args = withoutAtArguments(arguments);
    // A command line that parses as it stands is used unchanged.
    if (parse(args))
        return args;

    QString report = errorText() + QLatin1Char('\n');
    QStringList names;
    // optionNames lists only recognised options, once per occurrence. The loop keeps each name
    // once, because values() already returns every occurrence.
    for (const QString &name : optionNames()) {
        if (!names.contains(name))
            names.append(name);
    }
    const QStringList positional = positionalArguments();

    QStringList rebuilt;
    if (!args.isEmpty())
        rebuilt.append(args.first());
    for (const QString &name : names) {
        // One-letter names take a single dash: the design option d with value x.velden gives "-d"
        // and "x.velden".
        const QString prefix = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        // Every value is kept as its own element, an empty one too: a value option
        // without its value would take the next element or fail the second parse.
        for (const QString &optionValue : values(name)) {
            rebuilt.append(prefix + name);
            rebuilt.append(optionValue);
        }
    }
    if (!positional.isEmpty()) {
        // "--" ends the options, so a positional argument that starts with '-' is not read as one.
        rebuilt.append(QStringLiteral("--"));
        rebuilt.append(positional);
        if (positional.size() != m_positionalArgumentCount) {
            report += QStringLiteral("Expected %1 positional argument(s), received %2\n")
                          .arg(m_positionalArgumentCount)
                          .arg(positional.size());
        }
    }
    if (errors)
        *errors = report;
    return rebuilt;
}

bool KvCommandLineOptions::asksForHelpOrVersion() const
{
    return (m_versionOption && isSet(QStringLiteral("version")))
           || (m_helpOption
               && (isSet(QStringLiteral("help")) || isSet(QStringLiteral("help-all")) || isSet(helpAlias())));
}

KvCommandLineOptions::Outcome KvCommandLineOptions::outcomeOf(const QStringList &arguments, bool lenient)
{
    QString errors;
    // Parsing only, without process(), so nothing is printed and the program does not exit.
    const QStringList toProcess = lenient ? lenientArguments(arguments, &errors) : withoutAtArguments(arguments);
    if (!parse(toProcess))
        return Outcome::EndsWithError;
    if (asksForHelpOrVersion())
        return Outcome::EndsWithText;
    // Errors from the lenient rebuild still let the program start, after the report.
    return errors.isEmpty() ? Outcome::Starts : Outcome::StartsAfterReport;
}

void KvCommandLineOptions::processArgumentList(const QStringList &arguments, bool lenient)
{
    qCInfo(lcLocal) << "Command line=" << slashed(QCoreApplication::arguments().join(QLatin1Char(' ')));
    qCInfo(lcLocal) << "Tool version=" << slashed(QCoreApplication::applicationVersion());

    QStringList toProcess;
    if (lenient) {
        // The report goes to standard error. When enabled and a QApplication runs, it also goes
        // into a modal warning box with the help text.
        QString errors;
        toProcess = lenientArguments(arguments, &errors);
        if (!errors.isEmpty()) {
            std::fputs(errors.toUtf8().constData(), stderr);
            std::fflush(stderr);
            if (m_reportShownInBox && qobject_cast<QApplication *>(QCoreApplication::instance())) {
                QMessageBox box(QMessageBox::Warning, QStringLiteral("Command line arguments:"),
                                reportBoxText(errors, helpText()), QMessageBox::Ok, QApplication::activeWindow());
                box.setTextFormat(Qt::RichText);
                box.exec();
            }
        }
    } else {
        toProcess = withoutAtArguments(arguments);
    }
    // process() itself handles its own help and version options and parse errors by printing and
    // exiting.
    process(toProcess);
    // The parser itself answers only its own names of the help option.
    if (m_helpOption && isSet(helpAlias()))
        showHelp(EXIT_SUCCESS);
}

} // namespace velden::config_toolkit
