// Manifest readers: the first byte picks the reader, the rest is the document. 0: super manifest,
// 1-2: item manifest (apps, boards, middleware or dependencies, by its root; in either operating
// mode; a failure need not leave a message there), 3: SDK list manifest, 4: SDK manifest (JSON), 5: single-line version file, 6: XML
// version file. Nothing throws, and a failure leaves a message
// (but see the item manifests and XML version files). An item manifest that the stream road
// reads gives the DOM road's tree.
#include "fuzzscratchfile.h"

#include "query/api/version.h"
#include "query/core/manifests/manifestparser.h"
#include "query/core/manifests/manifestxmltree.h"
#include "query/core/manifests/sdklistmanifestparser.h"
#include "query/core/manifests/sdkmanifestparser.h"
#include "query/core/manifests/supermanparser.h"
#include "query/core/manifests/versionfiles.h"

#include <QDomDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

const QUrl kUrl(QStringLiteral("https://host/manifest.xml"));

void checkFailure(bool success, const ManifestParserBase &parser)
{
    if (!success && parser.errors().isEmpty())
        std::abort();
}

void readVersionFile(bool xml, const uint8_t *data, size_t size)
{
    const QString path = kvfuzz::writeScratchFile(xml ? QStringLiteral("version.xml") : QStringLiteral("version.dat"),
                                                  data, size);
    Version version;
    QString error;
    const bool read = xml ? readXmlFile(path, version, error) : readSingleLineFile(path, version, error);
    // Another root than "version" is refused without a message.
    if (!read && !xml && error.isEmpty())
        std::abort();
}

void compareRoads(const QByteArray &body)
{
    ManifestXmlTree streamed;
    if (!streamed.read(body, ManifestParserBase::kMaximumDepth))
        return;
    QDomDocument document;
    if (!document.setContent(body, false))
        std::abort();
    ManifestXmlTree dom;
    dom.readDom(document);
    if (!streamed.sameAs(dom))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int road = data[0] % 7;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (road) {
    case 0: {
        SuperManParser parser(nullptr, QString::fromUtf8(body), kUrl);
        checkFailure(parser.parse(), parser);
        break;
    }
    case 1:
    case 2: {
        const ManifestOrigin origin(QStringLiteral("https://host/super.xml"), ManifestOrigin::SystemSuperManifest);
        ManifestParser parser(nullptr, kUrl, body, 0, {}, origin, road, nullptr);
        parser.parse();
        compareRoads(body);
        break;
    }
    case 3: {
        SdkListManifestParser parser(nullptr, QString::fromUtf8(body), kUrl);
        checkFailure(parser.parse(), parser);
        break;
    }
    case 4: {
        SdkManifestParser parser(nullptr, body, kUrl, 1, ManifestOrigin(), 1);
        checkFailure(parser.parse(), parser);
        break;
    }
    default:
        readVersionFile(road == 6, data + 1, size - 1);
        break;
    }
    return 0;
}
