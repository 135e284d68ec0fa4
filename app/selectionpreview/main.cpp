// Shows the shared toolkit's selection widgets filled from a folder of manifests
// ("middleware-manifest.xml", "board-manifest.xml", "sdk-manifest.json"), for the demo. OK
// prints the choice. A BSP creation program given as second argument enables "Create from MPN".
#include "query/api/assetrequest.h"
#include "query/api/sdkidentity.h"
#include "query/api/version.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/manifestparser.h"
#include "query/core/manifests/sdkmanifestparser.h"
#include "query/core/projects/projectassetservices.h"
#include "shared/temporarystoragebsps.h"
#include "shared/zeldeviceconnectionmanager.h"
#include "shared/widgets/boardselectionwidget.h"
#include "shared/widgets/librarywidget.h"
#include "shared/widgets/sdkselectionwidget.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace tessaly::zel;
using namespace tessaly::zel::zelqueryapi;

namespace {

// A missing or unreadable file yields an empty array, which the callers treat as an absent
// manifest.
QByteArray readFile(const QDir &folder, const QString &name)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::shared_ptr<ManifestDbMaker> readManifests(const QDir &folder, QTextStream &err)
{
    // One database collects every manifest that is found; the same tools version is passed to the
    // board widget's options below.
    auto db = std::make_shared<ManifestDbMaker>(Version(99));
    for (const QString &name : {QStringLiteral("middleware-manifest.xml"), QStringLiteral("board-manifest.xml")}) {
        const QByteArray data = readFile(folder, name);
        // Absent or empty manifests are skipped silently; only a parse that reports errors is
        // mentioned on standard error.
        if (data.isEmpty())
            continue;
        ManifestParser parser(nullptr, QUrl::fromLocalFile(folder.filePath(name)), data, 0, {},
                              ManifestOrigin(folder.absolutePath(), 0), 1, nullptr);
        if (!parser.parse())
            err << "selection-preview: " << name << " has errors\n";
        // Whatever groups the parser returns are merged, even when parse reported errors.
        for (const auto &group : parser.groups())
            db->mergeGroup(group, 1);
    }
    QueryAPIErrorList errors;
    // The SDK manifest goes through its own parser; even missing data is parsed, and only a
    // successful parse adds SDK groups to the database.
    SdkManifestParser sdks(nullptr, readFile(folder, QStringLiteral("sdk-manifest.json")),
                           QUrl::fromLocalFile(folder.filePath(QStringLiteral("sdk-manifest.json"))), 1,
                           ManifestOrigin(folder.absolutePath(), 0), 1);
    if (sdks.parse())
        db->addSdkDefinitions(sdks.sdkGroups(), errors);
    return db;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    // Exactly one or two arguments must follow the program name; anything else prints usage and
    // exits with 2, which differs from the 1 returned for a cancelled dialog.
    if (arguments.size() < 2 || arguments.size() > 3) {
        err << "usage: selection-preview <manifest folder> [BSP creation program]\n";
        return 2;
    }
    installProjectServices();
    const std::shared_ptr<ManifestDbMaker> db = readManifests(QDir(arguments.at(1)), err);

    shared_toolkit::TemporaryStorageBSPs storage;
    // The storage is handed to the board widget only when a third argument names a program;
    // otherwise the widget gets null.
    if (arguments.size() == 3)
        storage.setProgram(QFileInfo(arguments.at(2)));
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Selection widgets"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *tabs = new QTabWidget(&dialog);
    layout->addWidget(tabs);

    auto *sdkPage = new QWidget(tabs);
    auto *sdkLayout = new QVBoxLayout(sdkPage);
    auto *sdk = new shared_toolkit::SdkSelectionWidget(sdkPage);
    // No SDK is preselected; the label below follows the widget's current choice.
    sdk->setSdkGroups(std::nullopt, db->sdkGroups(), 0);
    auto *sdkChoice = new QLabel(sdkPage);
    sdkChoice->setTextFormat(Qt::PlainText);
    // The label is rewritten on every selection change, and its final text is what OK prints; a
    // null item shows "no SDK".
    QObject::connect(sdk, &shared_toolkit::SdkSelectionWidget::sdkSelectionChanged, sdkChoice,
                     [sdkChoice](const std::shared_ptr<const SdkItem> &item) {
                         sdkChoice->setText(item ? item->id() + QLatin1Char(' ') + item->version().toString(true)
                                                 : QStringLiteral("no SDK"));
                     });
    sdkLayout->addWidget(sdk);
    sdkLayout->addWidget(sdkChoice);
    sdkLayout->addStretch();
    tabs->addTab(sdkPage, QStringLiteral("SDK"));

    // The library widget reads the same database, and its selected requests are printed after OK.
    auto *libraries = new shared_toolkit::LibraryWidget(tabs, nullptr);
    libraries->setLibraries(db, true, {});
    tabs->addTab(libraries, QStringLiteral("Libraries"));

    auto *boards = new shared_toolkit::BoardSelectionWidget(tabs, true, true, QString(),
                                                            arguments.size() == 3 ? &storage : nullptr);
    // The board options share the database and tools version used for reading, so the boards and
    // their SDKs come from the same manifests.
    shared_toolkit::BoardSelectionWidget::Options boardOptions;
    boardOptions.manifestDb = db;
    boardOptions.toolsVersion = Version(99);
    boardOptions.showSdkSelection = true;
    boardOptions.spanChipColumns = true;
    boards->setOptions(boardOptions);
    tabs->addTab(boards, QStringLiteral("Boards"));
    // Connected probes from the device bridge, when its library is installed.
    shared_toolkit::ZelDeviceConnectionManager devices(nullptr);
    // Connected and disconnected probes add and remove entries in the board widget while the
    // dialog runs; both signals are wired before initVeRodovu is called.
    QObject::connect(&devices, &shared_toolkit::ZelDeviceConnectionManager::deviceConnected, boards,
                     &shared_toolkit::BoardSelectionWidget::addConnectedDevice);
    QObject::connect(&devices, &shared_toolkit::ZelDeviceConnectionManager::deviceDisconnected, boards,
                     &shared_toolkit::BoardSelectionWidget::removeDisconnectedDevice);
    devices.initVeRodovu();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(900, 500);

    // Cancelling or closing the dialog exits with 1 and prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return 1;
    // Output is written only after acceptance: the SDK label text, the board selection name with
    // its version, and then one line per selected library.
    out << "SDK: " << sdkChoice->text() << '\n';
    const shared_toolkit::BoardSelectionWidget::Selection board = boards->currentSelection();
    out << "board: " << shared_toolkit::selectionName(board) << ' ' << boards->selectedVersion() << '\n';
    for (const auto &request : libraries->selectedLibraries())
        out << "library: " << request->assetName() << ' ' << request->commit() << " location kind "
            << request->locationKind() << '\n';
    return 0;
}
