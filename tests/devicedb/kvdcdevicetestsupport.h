/*
 * Builds test devices from view files written into a temporary folder laid out as a family "fam"
 * with a part "fam/part" below it, each with studio and lodra subfolders. The writers put view
 * bodies or other files in place, and device() then reads whatever is on disk at that moment: both
 * family views are created without a parent, the part views with the family views as parents, and
 * a KvDcDevice named DEV is made for the part folder. Each call to device() replaces the views and
 * device of the previous call, so references taken from an earlier call must not be used after the
 * next one.
 */
#pragma once

#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QTemporaryDir>

#include <memory>

namespace kvdevicedbtest {

using velden::config_toolkit::devicedb::KvDcDevice;
namespace viewlodra = velden::config_toolkit::devicedb::viewlodra;
namespace viewmodule = velden::config_toolkit::devicedb::viewmodule;
namespace viewstudio = velden::config_toolkit::devicedb::viewstudio;

/// A part folder below a family folder, each with the views the test writes; the
/// device is made on the part's views with the family's as their parents.
class DeviceViews
{
public:
    void partStudio(const QByteArray &body) { write("fam/part/studio/view.xml", viewXml(body)); }
    void familyStudio(const QByteArray &body) { write("fam/studio/view.xml", viewXml(body)); }
    // Lodra bodies are wrapped with the "kvlodraview_v1" schema name, while studio bodies take
    // viewXml's default.
    void partLodra(const QByteArray &body) { write("fam/part/lodra/view.xml", viewXml(body, "kvlodraview_v1")); }
    void familyLodra(const QByteArray &body) { write("fam/lodra/view.xml", viewXml(body, "kvlodraview_v1")); }
    // Gives the absolute path of a file in the temporary folder, for tests that change or remove
    // files after the device exists.
    QString path(const char *relative) const { return m_dir.filePath(QString::fromLatin1(relative)); }
    void write(const char *relative, const QByteArray &bytes)
    {
        // Relative paths are resolved inside the temporary folder, and the file is written at
        // once, so a later device() call reads it.
        kvtest::writeFile(m_dir.filePath(QString::fromLatin1(relative)), bytes);
    }

    /// The device; without a lodra file anywhere it has no lodra view.
    KvDcDevice &device(const viewmodule::KvModuleComponent *moduleEntry = nullptr)
    {
        const QString family = m_dir.filePath(QStringLiteral("fam"));
        const QString part = m_dir.filePath(QStringLiteral("fam/part"));
        const QString root = m_dir.path();
        // Family views get no parent, and the part views are created with the family views as
        // their parents.
        m_studioFamily = viewstudio::createStudioView(family, nullptr, root, false);
        m_studioPart = viewstudio::createStudioView(part, m_studioFamily.get(), root, false);
        m_lodraFamily = viewlodra::createLodraView(family, nullptr, false);
        m_lodraPart = viewlodra::createLodraView(part, m_lodraFamily.get(), false);
        // Where no part view was created, the family view takes its place; for lodra both can be
        // null, and the device then has no lodra view.
        viewstudio::KvStudioView *studio = m_studioPart ? m_studioPart.get() : m_studioFamily.get();
        viewlodra::KvLodraView *lodra = m_lodraPart ? m_lodraPart.get() : m_lodraFamily.get();
        m_device = std::make_unique<KvDcDevice>(QStringLiteral("DEV"), QDir(part), studio, lodra);
        if (moduleEntry) {
            // The component device is made from the plain device and kept beside it, and it is
            // returned in place of the plain device.
            m_component = m_device->createComponentDevice(*moduleEntry);
            return *m_component;
        }
        return *m_device;
    }

private:
    // Declared first, so it is destroyed last, after the device and views that read its files;
    // reverse declaration order also destroys the component before the device and the part views
    // before the family views they point at.
    QTemporaryDir m_dir;
    std::unique_ptr<viewstudio::KvStudioView> m_studioFamily;
    std::unique_ptr<viewstudio::KvStudioView> m_studioPart;
    std::unique_ptr<viewlodra::KvLodraView> m_lodraFamily;
    std::unique_ptr<viewlodra::KvLodraView> m_lodraPart;
    std::unique_ptr<KvDcDevice> m_device;
    std::unique_ptr<KvDcDevice> m_component;
};

} // namespace kvdevicedbtest
