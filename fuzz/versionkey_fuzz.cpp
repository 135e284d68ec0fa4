// Version names: a key is made or "Invalid version" is thrown; a key compares equal to itself,
// the order is antisymmetric against a second key cut from the same input, and the kinds
// follow the key's version.
#include "query/api/manifestitems.h"
#include "query/core/manifestdb/versionkey.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;

namespace {

std::optional<VersionKey> keyOf(const QString &text)
{
    try {
        return VersionKey(text);
    } catch (const std::runtime_error &error) {
        if (std::strcmp(error.what(), "Invalid version") != 0)
            std::abort();
        return std::nullopt;
    }
}

int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(QLatin1Char('\n'));
    const QString first = cut < 0 ? input : input.left(cut);
    const QString second = cut < 0 ? QString() : input.mid(cut + 1);
    const std::optional<VersionKey> a = keyOf(first);
    const std::optional<VersionKey> b = keyOf(second);
    if (a) {
        if (a->compare(*a) != 0 || a->name() != first)
            std::abort();
        const int kinds = int(a->isNamed()) + int(a->isRelease()) + int(a->isLatest());
        if (kinds != 1 || (a->isNamed() && a->version().isValid()) || (!a->isNamed() && a->version().minor() < 0))
            std::abort();
    }
    if (a && b && sign(a->compare(*b)) != -sign(b->compare(*a)))
        std::abort();
    const ItemKey x(first, second);
    const ItemKey y(second, first);
    if (sign(ItemKey::compare(x, y)) != -sign(ItemKey::compare(y, x)) || (x == y && qHash(x, 3) != qHash(y, 3)))
        std::abort();
    return 0;
}
