#include "toolkit/bsp/kvbspregistration.h"

#include "query/api/queryapierrorlist.h"
#include "toolkit/bsp/bspdatamodel.h"
#include "toolkit/environment/ikvbspdatamodel.h"

#include <QCoreApplication>

#include <exception>

namespace velden::config_toolkit {

namespace {

/// The environment's view of the model: the load as the design-open road makes it.
class KvBspDataModelSeam : public IKvBspDataModel
{
public:
    explicit KvBspDataModelSeam(tessaly::zel::zelqueryapi::QueryAPIErrorList &errors)
        : m_errors(errors), m_model(errors)
    {
    }

    bool loadBsp(const QDir &folder, QString &message, QString &detail) override
    {
        const qsizetype before = m_errors.size();
        bool loaded = false;
        // The design-open road runs from the event loop: nothing the load throws may get there.
        try {
            loaded = m_model.loadBsp(folder, QString(), QString());
        } catch (const std::exception &error) {
            m_errors.add(tessaly::zel::zelqueryapi::QueryAPIError(4, QString::fromUtf8(error.what())));
        } catch (...) {
            m_errors.add(tessaly::zel::zelqueryapi::QueryAPIError(
                4, QCoreApplication::translate("QObject", "The BSP in %1 could not be loaded.").arg(folder.absolutePath())));
        }
        if (!loaded && m_errors.size() > before)
            message = QString::fromUtf8(m_errors.at(before).what());
        detail.clear();
        return loaded;
    }

    QStringList mpnList() const override { return m_model.mpnList(); }

private:
    tessaly::zel::zelqueryapi::QueryAPIErrorList &m_errors;
    mutable BSPDataModel m_model; // mpnList reports into the error list
};

} // namespace

void registerBspDataModelMaker()
{
    setBspDataModelMaker([](tessaly::zel::zelqueryapi::QueryAPIErrorList &errors) -> std::unique_ptr<IKvBspDataModel> {
        return std::make_unique<KvBspDataModelSeam>(errors);
    });
}

} // namespace velden::config_toolkit
