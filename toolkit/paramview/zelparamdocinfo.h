/*
 * Holds the link text of a documentation parameter; two infos are equal exactly when their link
 * texts are equal, and the text cannot change after construction.
 */
#pragma once

#include <QString>

namespace velden::config_toolkit {

/// The link text of a documentation parameter.
class ZelParamDocInfo
{
public:
    explicit ZelParamDocInfo(const QString &linkText) : m_linkText(linkText) {}

    const QString &linkText() const { return m_linkText; }

    bool operator==(const ZelParamDocInfo &other) const { return m_linkText == other.m_linkText; }
    bool operator!=(const ZelParamDocInfo &other) const { return !(*this == other); }

private:
    QString m_linkText;
};

} // namespace velden::config_toolkit
