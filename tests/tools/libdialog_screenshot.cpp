// Shows the change-libraries dialog with sample locations and saves a picture of it.
// Usage: libdialog_screenshot <output.png>

#include "toolkit/core/kvchangelibrariesdialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

using velden::config_toolkit::KvChangeLibrariesDialog;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Pinwright"));

    // The sample library of the test fixtures is the one that is found; the others name the
    // same library in places that do not exist.
    const QString found = QDir(QStringLiteral(KV_FIXTURES_DIR)).filePath(QStringLiteral("sample-library/devicesupport.xml"));
    if (!QFileInfo(found).isFile()) {
        std::fprintf(stderr, "cannot find the sample library %s\n", qPrintable(found));
        return 1;
    }
    const QStringList hints = {found, QStringLiteral("/opt/libs/sample-library/devicesupport.xml"),
                               QStringLiteral("/mnt/old/libs/sample-library/devicesupport.xml")};
    const QStringList defaults = {QStringLiteral("/home/user/libs/sample-library/devicesupport.xml")};
    KvChangeLibrariesDialog dialog(hints, defaults,
                                   QStringLiteral("Unable to find libraries. Manually enter them to proceed."));
    if (auto *list = dialog.findChild<QListWidget *>())
        list->setCurrentRow(1);
    dialog.show();

    const QString output = QString::fromLocal8Bit(argv[1]);
    int rc = 1;
    QTimer::singleShot(300, &dialog, [&] {
        rc = dialog.grab().save(output, "PNG") ? 0 : 1;
        dialog.close();
        app.quit();
    });
    app.exec();
    if (rc != 0)
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
    return rc;
}
