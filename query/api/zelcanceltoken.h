#pragma once

#include <QObject>

#include <atomic>
#include <memory>

namespace tessaly::zel::zelqueryapi {

/// Shared between a long operation and whoever may stop it: the operation reads the flag or
/// connects canceled() (for example to Runner::sendQuitSignal).
class ZelCancelToken : public QObject
{
    Q_OBJECT
public:
    using ptr_t = std::shared_ptr<ZelCancelToken>;

    ZelCancelToken();
    ~ZelCancelToken() override;

    /// Safe to read from any thread.
    bool isCanceled() const { return m_canceled.load(); }
    /// Sets the flag and emits canceled(), only the first time.
    void cancel();

    /// Registers ptr_t with the meta-type system under "ZelCancelToken::ptr_t", once.
    static void registerMetaType();

signals:
    void canceled();

private:
    std::atomic<bool> m_canceled{false};
};

} // namespace tessaly::zel::zelqueryapi

Q_DECLARE_METATYPE(tessaly::zel::zelqueryapi::ZelCancelToken::ptr_t)
