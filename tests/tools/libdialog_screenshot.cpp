// Shows the change-libraries dialog with sample locations and saves a picture of it.
// Usage: libdialog_screenshot <output.png>

#include "toolkit/core/kvchangelibrariesdialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QTemporaryDir>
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

    QTemporaryDir dir;
    const QString found = dir.filePath(QStringLiteral("mtb-pdl/devicesupport.xml"));
    QDir().mkpath(QFileInfo(found).absolutePath());
    QFile file(found);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the sample library\n");
        return 1;
    }
    file.write("<DeviceSupportLibrary displayName=\"sample\"/>\n");
    file.close();

    const QStringList hints = {found, QStringLiteral("/opt/libs/device-db/props.json"),
                               QStringLiteral("/opt/libs/old-pdl/devicesupport.xml")};
    const QStringList defaults = {QStringLiteral("/home/user/libs/device-db/props.json")};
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
