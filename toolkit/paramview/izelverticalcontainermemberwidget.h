#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace velden::config_toolkit {

/// A widget whose width its container decides.
class IZelWidthControlledWidget
{
public:
    virtual void setControlledWidth(int width) = 0;
    virtual QSize sizeForWidth(int width) const = 0;
    /// The same operation as QWidget::sizeHint.
    virtual QSize sizeHint() const = 0;
    virtual ~IZelWidthControlledWidget() = default;
};

class IZelFilterable
{
public:
    virtual bool matchesFilterText(const QString &filterText) const = 0;

protected:
    ~IZelFilterable() = default;
};

class IZelFoldableWidget
{
public:
    virtual void onFoldRequested() = 0;
    virtual void onExpandRequested() = 0;
    virtual ~IZelFoldableWidget() = default;
};

class IZelZoomableWidget
{
public:
    virtual void setZoomFactor(double factor) = 0;
    virtual ~IZelZoomableWidget() = default;
};

/// A panel of the vertical container; the object is also a QWidget.
class IZelVerticalContainerMemberWidget : public IZelWidthControlledWidget,
                                          public IZelFilterable,
                                          public IZelFoldableWidget,
                                          public IZelZoomableWidget
{
public:
    /// What a member class needs to bring a member back into a presentation.
    class DisplayState
    {
    public:
        virtual ~DisplayState() = default;
    };

    ~IZelVerticalContainerMemberWidget() override = default;

    virtual std::shared_ptr<DisplayState> displayState() const = 0;
    virtual void restoreDisplayState(std::shared_ptr<DisplayState> state) = 0;
    /// The height of the container's visible area.
    virtual void setAvailableHeight(int height) = 0;
};

/// A member asks its container for a new layout through the installed callback.
class ZelResizeRequestedObservable
{
public:
    std::function<void()> resizeRequestedCallback;

    void requestResize()
    {
        if (resizeRequestedCallback)
            resizeRequestedCallback();
    }
};

} // namespace velden::config_toolkit
