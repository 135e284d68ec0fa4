// The clipboard reader behind paste over arbitrary data under either format name: it
// reads the settings whole or refuses them with its one message, never anything else.

#include "toolkit/design/kvpersonalityclipboard.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    using namespace velden::config_toolkit;
    // The first byte picks the format and the template id's length; the rest is the content.
    const int idLength = (data[0] >> 1) % 8;
    if (size < 1 + std::size_t(idLength))
        return 0;
    const QString templateId = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), idLength);
    const QString format =
        (data[0] & 1) ? personalityClipboardFormatV2(templateId) : personalityClipboardFormatV1(templateId);
    QMimeData mime;
    mime.setData(format, QByteArray(reinterpret_cast<const char *>(data + 1 + idLength),
                                    qsizetype(size - 1 - std::size_t(idLength))));
    try {
        const KvPersonalityClipboardData settings(&mime);
        (void)settings.parameters.size();
    } catch (const std::domain_error &error) {
        if (QString::fromUtf8(error.what()) != QStringLiteral("Unrecognized clipboard data format"))
            std::abort();
    }
    (void)personalityTemplateIdFromMimeData(&mime);
    return 0;
}
