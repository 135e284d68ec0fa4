#include "toolkit/bsp/kvbspregistration.h"

#include "query/api/queryapierrorlist.h"
#include "toolkit/bsp/bspdatamodel.h"
#include "toolkit/environment/ikvbspdatamodel.h"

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
        const bool loaded = m_model.loadBsp(folder, QString(), QString());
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
