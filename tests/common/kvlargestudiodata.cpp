/*
 * Writes two generated XML files into a view folder. The woundings document holds memory,
 * boolean-block and index-resource woundings. The custom-data document holds keyed core elements,
 * each with address ranges and one register entry. The returned struct holds both paths.
 */
#include "tests/common/kvlargestudiodata.h"

#include "tests/common/kvlargedevice.h"

#include <QByteArray>
#include <QDir>

namespace kvtest {

LargeStudioData writeLargeStudioData(const QString &viewFolder, const LargeStudioDataOptions &options)
{
    LargeStudioData data;
    QByteArray woundings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Woundings "
                           "xmlns=\"http://schemas.tessaly.example/xsd/kvchipresourcewoundings_v1\" xml_version=\"1\">\n";
    // Memory wounding i refers to memoryId mem<i>, the naming the memories generator uses for
    // physical memories.
    for (int i = 0; i < options.memoryWoundings; ++i)
        woundings += "  <MemoryWounding name=\"MEM" + QByteArray::number(i) + "_KB\" memoryId=\"mem"
            + QByteArray::number(i) + "\"/>\n";
    for (int i = 0; i < options.blockWoundings; ++i) {
        woundings += "  <BooleanWounding name=\"feature" + QByteArray::number(i) + "\">\n";
        for (int b = 0; b < options.blocksPerWounding; ++b)
            woundings += "    <Block name=\"block" + QByteArray::number(i) + "[" + QByteArray::number(b) + "]\"/>\n";
        woundings += "  </BooleanWounding>\n";
    }
    // There is one index-resource wounding per four boolean woundings, rounded down (500 gives
    // 125); each has indices 0 to 3 naming ip0 to ip3.
    for (int i = 0; i < options.blockWoundings / 4; ++i) {
        woundings += "  <IndexResourceWounding name=\"res" + QByteArray::number(i) + "\">\n";
        for (int r = 0; r < 4; ++r)
            woundings += "    <ResourceIndex index=\"" + QByteArray::number(r) + "\"><Block name=\"ip"
                + QByteArray::number(r) + "\"/></ResourceIndex>\n";
        woundings += "  </IndexResourceWounding>\n";
    }
    woundings += "</Woundings>\n";
    data.woundings = QDir(viewFolder).filePath(QStringLiteral("woundings.xml"));
    writeBytes(data.woundings, woundings);

    QByteArray custom = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CustomData>\n";
    for (int i = 0; i < options.customElements; ++i) {
        const QByteArray key = QByteArray::number(i);
        custom += "  <Core key=\"CORE_NAME_C" + key + "_0\" type=\"CORTEXM4\" index=\"" + key + "\">\n";
        for (int r = 0; r < options.rangesPerElement; ++r)
            custom += "    <AddressRange key=\"r" + QByteArray::number(r) + "\" start=\"0x"
                + QByteArray::number(r * 0x1000, 16) + "\" size=\"0x1000\" attribute=\"rwx\"/>\n";
        // The register offset advances by four per element and is written in lower-case hex;
        // element 10 gets 0x28.
        custom += "  </Core>\n  <PPC_REGISTER key=\"p" + key + "\" ppc=\"ppc0\" offset=\"0x" + QByteArray::number(i * 4, 16)
            + "\"/>\n";
    }
    custom += "</CustomData>\n";
    data.customData = QDir(viewFolder).filePath(QStringLiteral("customdata.xml"));
    writeBytes(data.customData, custom);
    return data;
}

} // namespace kvtest
