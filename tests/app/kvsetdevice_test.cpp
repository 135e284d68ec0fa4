// --set-device on the command line, each case a run of the program over the stand-in back
// end and the sample device library (with a device of another category and two more device
// models added to the suite's copy).

#include "tests/app/kvpinwrightrun.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

class SetDevice : public PinwrightSuiteTest<SetDevice>
{
public:
    static void prepareSuite(KvFixtureSuite &suite) { extendLibrary(QDir(suite.libraryDir())); }

protected:
    // A radio device (category "radio") beside the sample family, and device models of the
    // QFN24 part and of the module for the stand-in.
    static void extendLibrary(const QDir &library)
    {
        const auto copyWith = [&](const QString &from, const QString &to, const QByteArray &old,
                                  const QByteArray &replacement) {
            QByteArray bytes = readFile(library.filePath(from));
            bytes.replace(old, replacement);
            writeFile(library.filePath(to), bytes);
        };
        const QByteArray mcu = "<DeviceCategory>mcu</DeviceCategory>";
        const QByteArray radio = "<DeviceCategory>radio</DeviceCategory>";
        copyWith(QStringLiteral("devices/VM0S32/info.xml"), QStringLiteral("devices/VR1X/info.xml"), {}, {});
        copyWith(QStringLiteral("devices/VM0S32/studio/view.xml"), QStringLiteral("devices/VR1X/studio/view.xml"),
                 mcu, radio);
        copyWith(QStringLiteral("devices/VM0S32/VM0S32-QFN32/info.xml"),
                 QStringLiteral("devices/VR1X/VR1X-RADIO/info.xml"), {}, {});
        copyWith(QStringLiteral("devices/VM0S32/VM0S32-QFN32/studio/view.xml"),
                 QStringLiteral("devices/VR1X/VR1X-RADIO/studio/view.xml"), mcu, radio);
        for (const char *mpn : {"VM0S32-QFN24", "VM0S32-SOM"}) {
            copyWith(QStringLiteral("devicemodels/VM0S32-QFN32.xml"),
                     QStringLiteral("devicemodels/%1.xml").arg(QLatin1String(mpn)), "mpn=\"VM0S32-QFN32\"",
                     QByteArray("mpn=\"") + mpn + "\"");
        }
    }

    /// A design of its own for each run, so that no run joins the back end of another.
    static QString designCopy(const QString &name)
    {
        const QString path = s_suite->designPath(name);
        QFile::remove(path);
        QFile::copy(s_suite->designPath(), path);
        return path;
    }
};

bool anyContains(const QList<QStringList> &boxes, const QString &text)
{
    for (const QStringList &box : boxes) {
        if (box.value(1).contains(text))
            return true;
    }
    return false;
}

TEST_F(SetDevice, TableOfDeviceChanges)
{
    const QString notFound = QStringLiteral(
        "Error encountered changing MCU:\\nDevice not found: %1\\nPlease select a device that is supported by this "
        "software package.\\nApplication will now exit.");
    struct Case
    {
        const char *name;
        QString design;
        QString value;
        int exitCode;
        QString box; // the text of a box that must appear; empty: no box at all
    };
    const QString brokenDesign = s_suite->designPath(QStringLiteral("broken.velden"));
    writeFile(brokenDesign, "this is no design");
    const Case cases[] = {
        // The open road reports the missing file; no device change follows.
        {"design missing on disk", s_suite->designPath(QStringLiteral("missing.velden")), "NO-SUCH-MPN", 0,
         "File not found on disk"},
        {"separators only", designCopy("separators.velden"), " , ,", 0, {}},
        {"current device", designCopy("current.velden"), "VM0S32-QFN32", 0, {}},
        {"two MPNs", designCopy("two.velden"), "VM0S32-QFN32,VM0S32-QFN24", 0,
         "The device has been changed from VM0S32-QFN32 to VM0S32-QFN32,VM0S32-QFN24."},
        {"module's first component", designCopy("module.velden"), "VM0S32-SOM", 0, "VM0S32-SOM"},
        {"unknown MPN", designCopy("unknown.velden"), "NO-SUCH-MPN VM0S32-QFN32", 1,
         notFound.arg(QLatin1String("NO-SUCH-MPN"))},
        {"another device category", designCopy("radio.velden"), "VR1X-RADIO", 1,
         "Error encountered changing MCU:\\nOld MCU VM0S32-QFN32 and new MCU VR1X-RADIO are too different."
         "\\nApplication will now exit."},
        {"open failed", brokenDesign, "NO-SUCH-MPN", 0, "Error loading file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PinwrightRun run =
            PinwrightSuite::run(*s_suite, {QStringLiteral("--design"), c.design, QStringLiteral("--set-device"),
                                           c.value, QStringLiteral("--library"), s_suite->libraryFile()});
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript();
        const auto boxes = run.records(QStringLiteral("BOX"));
        if (c.box.isEmpty())
            EXPECT_TRUE(boxes.isEmpty()) << run.transcript();
        else
            EXPECT_TRUE(anyContains(boxes, c.box)) << run.transcript();
        // Only a failed change ends the program before the placeholder is put up.
        EXPECT_EQ(run.records(QStringLiteral("SETTLED")).size(), c.exitCode == 0 ? 1 : 0) << run.transcript();
        EXPECT_FALSE(anyContains(boxes, QStringLiteral("changing MCU")) && c.exitCode == 0) << run.transcript();
    }
}

} // namespace
