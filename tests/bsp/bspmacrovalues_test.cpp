// The pseudo-variable values of a configurator's command line.
#include "tests/bsp/bsptestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using namespace tessaly::zel::zelqueryapi;

namespace {

TEST(ConfiguratorMacroValues, TableOfArgumentTexts)
{
    QTemporaryDir temp;
    // A package named M whose makefile only sets DEVICE; the table never uses that value, because
    // each case passes its own MPNs.
    const QString bsp = writeBsp(temp.path(), "M", "DEVICE:=M1\n");
    const QString design = QDir(bsp).filePath("cfg");
    QDir().mkpath(design);
    // A design file outside the package. Whenever no FINDFILE pattern applies, FINDFILE falls back
    // to this file, as the cases show.
    const QString other = "/elsewhere/design.other";
    // Prefix for file names that are resolved inside the design folder.
    const QString d = design + "/";

    struct Case
    {
        const char *name;
        QString argumentText;
        QString designFile;
        QList<QString> mpns;
        QString libraries;
        QMap<QString, QString> expected; // besides PROJECT_DIR
    };
    // With no MPNs, DEVICE, ADDITIONAL_DEVICES and MPN_LIST_OPT are left out, while
    // DEVICE_SUPPORT_LIB_OPT keeps "--library " with its trailing blank. With M1,M2,M3, DEVICE is
    // M1, ADDITIONAL_DEVICES is "M2,M3" and MPN_LIST_OPT is "--check-mpn-list M1,M2,M3". FINDFILE
    // needs an escaped dot and all four fields, and only the first match counts, even if that file
    // is missing. CFGARGS needs exactly six fields. It gives flag, blank, file per file, so empty
    // flags leave lone blanks, an absolute file is kept, and an empty file field gives the design
    // folder.
    const Case cases[] = {
        {"no MPNs, no libraries, no FINDFILE", "--open", "", {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", ""}}},
        {"one MPN", "--open", other, {"M1"}, "/l/a.xml",
         {{"DEVICE", "M1"}, {"ADDITIONAL_DEVICES", ""}, {"MPN_LIST_OPT", "--check-mpn-list M1"},
          {"DEVICE_SUPPORT_LIB", "/l/a.xml"}, {"DEVICE_SUPPORT_LIB_OPT", "--library /l/a.xml"}, {"FINDFILE", other}}},
        {"three MPNs", "x", other, {"M1", "M2", "M3"}, "/l/a.xml,/l/b.xml",
         {{"DEVICE", "M1"}, {"ADDITIONAL_DEVICES", "M2,M3"}, {"MPN_LIST_OPT", "--check-mpn-list M1,M2,M3"},
          {"DEVICE_SUPPORT_LIB", "/l/a.xml,/l/b.xml"}, {"DEVICE_SUPPORT_LIB_OPT", "--library /l/a.xml,/l/b.xml"},
          {"FINDFILE", other}}},
        {"FINDFILE with an escaped dot names design.<ext> even when missing",
         "$$FINDFILE:design\\.cat:bsp:absolute$$ $$FINDFILE:design\\.dog:bsp:absolute$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", d + "design.cat"}}},
        {"FINDFILE without dot and word", "$$FINDFILE:design:bsp:absolute$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", other}}},
        {"FINDFILE with two fields does not match", "$$FINDFILE:x\\.cat:bsp$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", other}}},
        {"CFGARGS with six fields", "$$CFGARGS:r:design.board.cfg:pins.cfg:-d:-c:bsp$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", other},
          {"CFGARGS", "-d " + d + "design.board.cfg -c " + d + "pins.cfg"}}},
        {"CFGARGS with empty flags and an absolute file", "$$CFGARGS:r:/abs/x.cfg:y.cfg:::bsp$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", other},
          {"CFGARGS", " /abs/x.cfg  " + d + "y.cfg"}}},
        {"CFGARGS with an empty file field", "$$CFGARGS:r::y.cfg:-d:-c:bsp$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", other},
          {"CFGARGS", "-d " + design + " -c " + d + "y.cfg"}}},
        {"CFGARGS with five fields", "$$CFGARGS:r:a:b:-d:-c$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", other}}},
        {"CFGARGS with seven fields", "$$CFGARGS:r:a:b:-d:-c:bsp:more$$", other, {}, "",
         {{"DEVICE_SUPPORT_LIB", ""}, {"DEVICE_SUPPORT_LIB_OPT", "--library "}, {"FINDFILE", other}}},
    };
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    // The package folder and name are set directly instead of through a load, so no makefile
    // checks run.
    model.bspDir = QDir(bsp);
    model.bspName = "M";
    {
        // The scan finds the design folder.
        QFile file(design + "/design.velden");
        // An empty file is enough for the scan. The block closes it before scanDesignFiles runs.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // After this scan PROJECT_DIR is the cfg folder in every case below.
    ASSERT_TRUE(model.scanDesignFiles({}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same model is reused across the cases, so each case sets its own libraries.
        model.deviceSupportLibraries = c.libraries;
        QMap<QString, QString> expected = c.expected;
        expected.insert("PROJECT_DIR", design);
        EXPECT_EQ(model.configuratorMacroValues(c.argumentText, c.designFile, c.mpns), expected);
    }
    // None of the patterns that fail to match reports an error.
    EXPECT_TRUE(errors.isEmpty());
}

TEST(ConfiguratorMacroValues, BeforeAnyScanTheDesignFolderIsThePackage)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "M", "DEVICE:=M1\n");
    QueryAPIErrorList errors;
    // A null env is enough here, because loadBsp is called with an empty asset id and commit.
    QueryProbe model(errors, nullptr);
    // Before a load there is no package: the working folder is never named.
    ASSERT_NE(QDir::currentPath(), bsp);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    const QMap<QString, QString> values =
        model.configuratorMacroValues("$$FINDFILE:design\\.cat:bsp:absolute$$ $$CFGARGS:r:a:b:-d:-c:bsp$$", "", {});
    // Without a scan the package folder takes the design folder's place. Relative names resolve
    // against it, e.g. a becomes bsp + "/a" and design\.cat becomes bsp + "/design.cat".
    EXPECT_EQ(values.value("PROJECT_DIR"), bsp);
    EXPECT_EQ(values.value("FINDFILE"), bsp + "/design.cat");
    EXPECT_EQ(values.value("CFGARGS"), "-d " + bsp + "/a -c " + bsp + "/b");
}

} // namespace
