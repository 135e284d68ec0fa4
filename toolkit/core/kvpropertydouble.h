/*
 * Declares the floating-point property whose raw form is its value times the scale. The bounds are
 * enforced only by setFromVariant; the step, step type, texts, prefix and suffix are only stored
 * here and carried over by copyFrom.
 */
#pragma once

#include "toolkit/core/kvpropertyimpl.h"

namespace velden::config_toolkit {

/// A floating-point property with a range and a scale that gives its raw unsigned form.
class KvPropertyDouble : public KvPropertyImpl<double>
{
    Q_OBJECT
public:
    KvPropertyDouble(QString id, QString name, double value, double scale, QObject *parent = nullptr);

    bool setFromVariant(const QVariant &value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    // Divides raw by the scale and assigns directly, bypassing setValue, so no valueChanged is
    // emitted.
    void setRawValue(unsigned int raw) override;
    /// scale x value rounded half away from zero, clamped to the unsigned range (NaN gives 0).
    unsigned int rawValue() const override;
    QString codeText() const override;
    void copyFrom(const KvProperty &other) override;

    double minimum() const { return m_minimum; }
    void setMinimum(double minimum) { m_minimum = minimum; }
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum) { m_maximum = maximum; }
    double singleStep() const { return m_singleStep; }
    void setSingleStep(double step) { m_singleStep = step; }
    int stepType() const { return m_stepType; }
    void setStepType(int type) { m_stepType = type; }
    const QString &specialValueText() const { return m_specialValueText; }
    void setSpecialValueText(const QString &text) { m_specialValueText = text; }
    const QString &suffix() const { return m_suffix; }
    void setSuffix(const QString &text) { m_suffix = text; }
    const QString &prefix() const { return m_prefix; }
    void setPrefix(const QString &text) { m_prefix = text; }
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

private:
    double m_minimum = 0.0;
    // The largest 32-bit unsigned value, the top of the raw range at scale 1.
    double m_maximum = 4294967295.0;
    double m_singleStep = 1.0;
    int m_stepType = 0;
    QString m_specialValueText;
    QString m_suffix;
    QString m_prefix;
    // Set by the constructor, setScale and copyFrom; changing it alters how raw values map without
    // touching the stored value.
    double m_scale;
};

} // namespace velden::config_toolkit
