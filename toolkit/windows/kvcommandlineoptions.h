#pragma once

#include "toolkit/windows/kvmpncheckrequest.h"

#include <QCommandLineParser>
#include <QDir>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

namespace velden::config_toolkit {

/// The toolkit's command line: a parser that adds the toolkit's options by their fixed
/// names, processes the arguments leniently (a bad line is reported, not fatal) and
/// returns values as absolute '/' paths, path lists and the device-check request.
class KvCommandLineOptions : public QCommandLineParser
{
public:
    KvCommandLineOptions(QString description, bool addStandardOptions, QDir baseDirectory);

    /// What processing a command line leads to.
    enum class Outcome {
        Starts,            ///< the line parses; the program goes on
        StartsAfterReport, ///< a lenient line that does not parse: reported, then the program goes on
        EndsWithText,      ///< help or version: the parser prints it and ends the process with 0
        EndsWithError,     ///< a strict line that does not parse: the parser ends the process with 1
    };

    /// The parser's help option ("-h", "--help", "--help-all"); "-?" asks for the help too, as
    /// on Windows, without showing in the help text.
    QCommandLineOption addHelpOption();
    QCommandLineOption addVersionOption();

    const QString appDirOptionName = QStringLiteral("app-dir");
    const QString designOptionName = QStringLiteral("design");
    const QString configOptionName = QStringLiteral("config");
    const QString outputDirOptionName = QStringLiteral("output-dir");
    const QString libraryOptionName = QStringLiteral("library");
    const QString cleanOptionName = QStringLiteral("clean");
    const QString nameOptionName = QStringLiteral("name");
    const QString checkMcuOptionName = QStringLiteral("check-mcu");
    const QString checkCoprocessorsOptionName = QStringLiteral("check-coprocessors");
    const QString checkMpnListOptionName = QStringLiteral("check-mpn-list");
    const QString setDeviceOptionName = QStringLiteral("set-device");

    /// Records the option's names, then adds it; false when a name is taken.
    bool addOption(const QCommandLineOption &option);
    bool addOptions(const QList<QCommandLineOption> &options);

    void addAppDirOption(const QString &extraText = QString());
    void addDesignFileArgument(bool withPositional);
    void addConfigFileArgument();
    void addOutputDirOption();
    void addLibraryOption(const QString &extraText, bool hidden);
    void addCleanOption();
    void addNameOption();
    void addCheckOptions(const QString &mpnListText, const QString &mcuText, const QString &coprocessorsText);
    void addSetDeviceOption();

    /// Whether the option was on the command line; false for an option never added.
    bool wasGiven(const QString &name) const;
    bool wasGiven(const QCommandLineOption &option) const;

    /// The design option's value, else the first positional argument, made absolute.
    QString designFile() const;
    /// The path made absolute against the base directory with '/' separators; empty stays empty.
    QString absolutePath(const QString &path) const;
    QString pathValue(const QString &optionName) const;
    /// The value split at commas, empty parts dropped, each part made absolute.
    QStringList pathListValue(const QString &optionName) const;
    /// The device checks asked for; empty when no check option was given.
    std::optional<KvMpnCheckRequest> mpnCheckRequest() const;

    void processArguments(const QCoreApplication &app, bool lenient);
    /// Logs the command line, drops "@" arguments and processes the rest: leniently a
    /// line that does not parse is reported and rebuilt from what did parse; help and
    /// version end the program with 0, a strict parse error with 1.
    void processArgumentList(const QStringList &arguments, bool lenient);
    /// The lenient step alone: the list to process and the report text (empty when the
    /// line parsed). The rebuilt list holds only recognized options with their values
    /// and the positional arguments, so it parses.
    QStringList lenientArguments(const QStringList &arguments, QString *errors);
    /// What processArgumentList does with the arguments, decided without reporting, printing
    /// or ending anything; needs no application object. Leaves the parser as after parsing
    /// the list that would be processed.
    Outcome outcomeOf(const QStringList &arguments, bool lenient);

    /// Whether a report is also shown in a box when the application object is a QApplication;
    /// true unless set (off where there is no display to show it on).
    void setReportShownInBox(bool shown) { m_reportShownInBox = shown; }

    int positionalArgumentCount() const { return m_positionalArgumentCount; }
    void setPositionalArgumentCount(int count) { m_positionalArgumentCount = count; }
    const QDir &baseDirectory() const { return m_baseDirectory; }
    const QSet<QString> &addedOptionNames() const { return m_addedOptionNames; }

private:
    bool asksForHelpOrVersion() const;
    void addValueOption(const QStringList &names, const QString &description, const QString &valueName,
                        bool hidden = false);

    QDir m_baseDirectory;
    int m_positionalArgumentCount = 0;
    QSet<QString> m_addedOptionNames;
    bool m_helpOption = false;
    bool m_versionOption = false;
    bool m_reportShownInBox = true;
};

} // namespace velden::config_toolkit
