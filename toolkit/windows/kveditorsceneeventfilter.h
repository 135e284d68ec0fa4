#pragma once

#include <QObject>

namespace velden::base_configurator {

/// Keeps mouse presses and double-clicks away from a graphics scene while Alt is held,
/// so that an Alt-drag pans without selecting; every other event passes.
class KvEditorSceneEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit KvEditorSceneEventFilter(QObject *parent = nullptr);
    ~KvEditorSceneEventFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace velden::base_configurator
