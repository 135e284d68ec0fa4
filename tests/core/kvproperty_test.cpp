/*
 * Tests the concrete property types for bool, string, unsigned int, double and string list. The
 * tests cover when valueChanged fires, defaults and reset, attribute flags and status, and parsing
 * from QVariant with its range checks. They also cover text and code forms in several bases, the
 * raw unsigned form and its scaling, item-count filling for lists, copying between properties, and
 * KvEnumItem's texts. Tables of cases drive most tests, with SCOPED_TRACE naming the failing row.
 */
#include "toolkit/core/kvpropertybool.h"
#include "toolkit/core/kvpropertydouble.h"
#include "toolkit/core/kvpropertystring.h"
#include "toolkit/core/kvpropertystringlist.h"
#include "toolkit/core/kvpropertyuint.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>

using namespace velden::config_toolkit;

namespace {

// Turns each argument of one recorded emission into text, so emissions carrying mixed types
// compare as a QStringList.
QStringList spyArgs(const QSignalSpy &spy, int index)
{
    QStringList out;
    for (const QVariant &v : spy.at(index))
        out.append(v.toString());
    return out;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

} // namespace

TEST(KvProperty, NotifiesOncePerRealChange)
{
    KvPropertyBool b(QStringLiteral("b"), QStringLiteral("Flag"), false);
    KvPropertyString s(QStringLiteral("s"), QStringLiteral("Text"), QStringLiteral("a"));
    KvPropertyUInt u(QStringLiteral("u"), QStringLiteral("Count"), 1);
    KvPropertyDouble d(QStringLiteral("d"), QStringLiteral("Ratio"), 1.5, 1.0);
    KvPropertyStringList l(QStringLiteral("l"), QStringLiteral("Pins"), QStringLiteral("x"));

    // same sets the current value again, and change sets a different one. args is the expected
    // emission as text: name, old value, new value.
    struct Case { KvProperty *property; std::function<void()> same; std::function<void()> change; QStringList args; };
    const Case cases[] = {
        {&b, [&] { b.setValue(false); }, [&] { b.setValue(true); }, list({"Flag", "false", "true"})},
        {&s, [&] { s.setValue(QStringLiteral("a")); }, [&] { s.setValue(QStringLiteral("b")); },
         list({"Text", "a", "b"})},
        {&u, [&] { u.setValue(1); }, [&] { u.setValue(2); }, list({"Count", "1", "2"})},
        {&d, [&] { d.setValue(1.5); }, [&] { d.setValue(2.25); }, list({"Ratio", "1.5", "2.25"})},
        {&l, [&] { l.setValue(QStringList{QStringLiteral("x")}); }, [&] { l.setValue(list({"p", "q"})); },
         list({"Pins", "x", "p,q"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property->id().toStdString());
        QSignalSpy spy(c.property, &KvProperty::valueChanged);
        // Setting the current value again emits nothing. The second change repeats the value it
        // just set, so there is still one emission. A list value shows as its items joined by
        // commas.
        c.same();
        EXPECT_EQ(spy.count(), 0);
        c.change();
        c.change();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spyArgs(spy, 0), c.args);
        EXPECT_FALSE(c.property->isDefault());
        // The first reset is a real change and emits. The second finds the default already set and
        // stays silent, giving two emissions in all.
        c.property->resetToDefault();
        c.property->resetToDefault();
        EXPECT_EQ(spy.count(), 2);
        EXPECT_TRUE(c.property->isDefault());
    }
}

TEST(KvProperty, AttributesAndStatus)
{
    KvPropertyString p(QStringLiteral("id"), QStringLiteral("Name"), QString());
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.isEditable());
    // A fresh property is visible and editable, with thirdFlag on, fourthFlag off and a success
    // status whose message is "Success!".
    EXPECT_TRUE(p.thirdFlag());
    EXPECT_FALSE(p.fourthFlag());
    EXPECT_FALSE(p.hasError());
    EXPECT_EQ(p.status().message(), QStringLiteral("Success!"));
    p.setStatus(makeErrorInfo(QStringLiteral("bad")));
    EXPECT_TRUE(p.hasError());
    p.clearStatus();
    EXPECT_FALSE(p.hasError());
}

TEST(KvPropertyDouble, RangeWithTolerance)
{
    struct Case { QVariant input; bool accepted; };
    // Accepted values run from 0 to the 32-bit unsigned maximum, with a small tolerance at both
    // ends. So -0.000001 and max + 0.000005 pass, while -0.1 and max + 0.1 fail. Numeric text is
    // parsed; other text and an invalid QVariant are rejected.
    const Case cases[] = {
        {-0.000001, true},
        {-0.1, false},
        {4294967295.0, true},
        {4294967295.0 + 0.000005, true},
        {4294967295.1, false},
        {QStringLiteral("12.5"), true},
        {QStringLiteral("twelve"), false},
        {QVariant(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toString().toStdString());
        KvPropertyDouble d(QStringLiteral("d"), QStringLiteral("D"), 7.0, 1.0);
        EXPECT_EQ(d.setFromVariant(c.input), c.accepted);
        // A rejected input leaves the constructed value 7.0 in place.
        if (!c.accepted) {
            EXPECT_EQ(d.currentValue(), 7.0);
        }
    }
}

TEST(KvPropertyDouble, NanAlwaysNotifiesAndIsNeverDefault)
{
    // NaN never compares equal, even to itself. Setting the same NaN therefore counts as a change
    // and emits each time, and a NaN default never satisfies isDefault.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    KvPropertyDouble d(QStringLiteral("d"), QStringLiteral("D"), nan, 1.0);
    EXPECT_FALSE(d.isDefault());
    QSignalSpy spy(&d, &KvProperty::valueChanged);
    d.setValue(nan);
    d.setValue(nan);
    EXPECT_EQ(spy.count(), 2);
}

TEST(KvPropertyDouble, RawValueIsRoundedAndClamped)
{
    struct Case { double value; double scale; unsigned int raw; const char *code; };
    // The raw value is the value times the scale, rounded with halves going up and clamped to
    // 0..4294967295. So 1.5 gives 2, 2.5 gives 3, and 0.25 × 10 = 2.5 gives 3. Negatives and NaN
    // give 0, while 1e12 and infinity give the maximum. codeText is the raw number with a u
    // suffix.
    const Case cases[] = {
        {1.5, 1.0, 2u, "2u"},
        {2.5, 1.0, 3u, "3u"},
        {0.25, 10.0, 3u, "3u"},
        {-0.4, 1.0, 0u, "0u"},
        {-5.0, 1.0, 0u, "0u"},
        {1e12, 1.0, 4294967295u, "4294967295u"},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 0u, "0u"},
        {std::numeric_limits<double>::infinity(), 1.0, 4294967295u, "4294967295u"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        KvPropertyDouble d(QStringLiteral("d"), QStringLiteral("D"), c.value, c.scale);
        EXPECT_EQ(d.rawValue(), c.raw);
        EXPECT_EQ(d.codeText().toStdString(), c.code);
    }
    KvPropertyDouble scaled(QStringLiteral("d"), QStringLiteral("D"), 0.0, 4.0);
    QSignalSpy spy(&scaled, &KvProperty::valueChanged);
    // setRawValue divides by the scale, so 10 / 4 = 2.5, and it emits no valueChanged.
    scaled.setRawValue(10);
    EXPECT_EQ(scaled.currentValue(), 2.5);
    EXPECT_EQ(spy.count(), 0);
}

TEST(KvPropertyUInt, SetFromVariantTable)
{
    struct Case { QVariant input; bool accepted; unsigned int stored; bool emptyNotice; const char *text; };
    // Text accepts hex with 0x or 0X, or decimal. After hex input the value displays as 0x with
    // upper-case digits. Values above 4294967295, unparsable text and negatives are rejected and
    // keep 5, but each still emits one valueChanged with three empty strings. An invalid QVariant
    // is rejected without any emission.
    const Case cases[] = {
        {QStringLiteral("0x1f"), true, 31, false, "0x1F"},
        {QStringLiteral("0X1F"), true, 31, false, "0x1F"},
        {QStringLiteral("42"), true, 42, false, "42"},
        {7, true, 7, false, "7"},
        {QVariant(4294967295ULL), true, 4294967295u, false, "4294967295"},
        {QVariant(4294967296ULL), false, 5, true, "5"},
        {QStringLiteral("4294967296"), false, 5, true, "5"},
        {QStringLiteral("zz"), false, 5, true, "5"},
        {-1, false, 5, true, "5"},
        {QVariant(), false, 5, false, "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toString().toStdString());
        KvPropertyUInt u(QStringLiteral("u"), QStringLiteral("U"), 5);
        QSignalSpy spy(&u, &KvProperty::valueChanged);
        EXPECT_EQ(u.setFromVariant(c.input), c.accepted);
        EXPECT_EQ(u.currentValue(), c.stored);
        EXPECT_EQ(u.value().toString().toStdString(), c.text);
        if (c.emptyNotice) {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spyArgs(spy, 0), list({"", "", ""}));
        } else if (!c.accepted) {
            EXPECT_EQ(spy.count(), 0);
        }
    }
}

TEST(KvPropertyUInt, FormatsInItsTextBase)
{
    struct Case { unsigned int value; bool hex; int width; int forcedBase; const char *text; const char *code; };
    // Hex text has a 0x prefix and pads to an even digit count (ABC becomes 0ABC) or to
    // hexDigitWidth. codeText is lower-case hex without prefix or padding. A forced base of 8
    // gives 377 for 255 in both forms. Base 99, like base 1, gives decimal.
    const Case cases[] = {
        {0xABC, true, 0, 0, "0x0ABC", "abc"},
        {0xAB, true, 0, 0, "0xAB", "ab"},
        {1, true, 8, 0, "0x00000001", "1"},
        {255, false, 0, 0, "255", "255"},
        {255, false, 0, 8, "377", "377"},
        {255, false, 0, 1, "255", "255"},    // a base number() cannot use falls back to 10
        {255, false, 0, 99, "255", "255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        KvPropertyUInt u(QStringLiteral("u"), QStringLiteral("U"), c.value);
        if (c.hex)
            u.setHexFormat();
        u.hexDigitWidth = c.width;
        u.setForcedBase(c.forcedBase);
        EXPECT_EQ(u.value().toString().toStdString(), c.text);
        EXPECT_EQ(u.codeText().toStdString(), c.code);
    }
}

TEST(KvPropertyUInt, DefaultTextShowsNamedValue)
{
    KvPropertyUInt u(QStringLiteral("u"), QStringLiteral("U"), 0);
    // The default text is the number unless a named value matches the default, in which case it is
    // that name in single quotes. Naming a different value, such as 3, brings back the number.
    EXPECT_EQ(u.defaultText(), QStringLiteral("0"));
    u.setNamedValue(0, QStringLiteral("Auto"));
    EXPECT_EQ(u.defaultText(), QStringLiteral("'Auto'"));
    u.setNamedValue(3, QStringLiteral("Auto"));
    EXPECT_EQ(u.defaultText(), QStringLiteral("0"));
}

TEST(KvPropertyStringList, FillsToItemCount)
{
    struct Case { int itemCount; const char *input; QStringList expected; };
    // With an item count, a single input item is repeated into every slot, and a shorter list is
    // padded with the default x. Empty input gives all defaults, an empty middle entry stays empty
    // and extra items are kept. A count of -1 or 0 keeps the items as given, and then empty input
    // gives the default alone.
    const Case cases[] = {
        {3, "a", list({"a", "a", "a"})},
        {3, "a,b", list({"a", "b", "x"})},
        {3, "", list({"x", "x", "x"})},
        {3, "a,,b", list({"a", "", "b"})},
        {3, "a,b,c,d", list({"a", "b", "c", "d"})},
        {-1, "a", list({"a"})},
        {-1, "", list({"x"})},
        {0, "a", list({"a"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        KvPropertyStringList l(QStringLiteral("l"), QStringLiteral("L"), QStringLiteral("x"));
        l.setItemCount(c.itemCount);
        EXPECT_TRUE(l.setFromVariant(QString::fromUtf8(c.input)));
        EXPECT_EQ(l.currentValue(), c.expected);
        EXPECT_EQ(l.selectedChoices(), c.expected);
    }
}

TEST(KvPropertyStringList, SetItemCountKeepsFilledElements)
{
    KvPropertyStringList l(QStringLiteral("l"), QStringLiteral("L"), QStringLiteral("x"));
    EXPECT_EQ(l.value().toString(), QStringLiteral("x"));
    l.setValue(list({"a", "", "c"}));
    QSignalSpy spy(&l, &KvProperty::valueChanged);
    // Growing to 4 replaces the empty element and fills the new slot with the default. The default
    // value becomes x repeated four times.
    l.setItemCount(4);
    EXPECT_EQ(l.currentValue(), list({"a", "x", "c", "x"}));
    EXPECT_EQ(l.defaultValue().toString(), QStringLiteral("x,x,x,x"));
    // A count of -1 empties the current list while value() still shows the default x. None of
    // these item-count changes emit valueChanged.
    l.setItemCount(-1);
    EXPECT_TRUE(l.currentValue().isEmpty());
    EXPECT_EQ(l.value().toString(), QStringLiteral("x"));
    EXPECT_EQ(spy.count(), 0);
}

TEST(KvPropertyBool, CodeTextAndRawForm)
{
    KvPropertyBool b(QStringLiteral("b"), QStringLiteral("B"), true);
    // The code text is ENABLE or DISABLE after an optional prefix.
    EXPECT_EQ(b.codeText(), QStringLiteral("ENABLE"));
    b.setCodePrefix(QLatin1String("CY_PIN_"));
    EXPECT_EQ(b.codeText(), QStringLiteral("CY_PIN_ENABLE"));
    QSignalSpy spy(&b, &KvProperty::valueChanged);
    // setRawValue(0) turns the value false without emitting.
    b.setRawValue(0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(b.codeText(), QStringLiteral("CY_PIN_DISABLE"));
    EXPECT_EQ(b.rawValue(), 0u);
    // Any non-zero integer is taken as true.
    EXPECT_TRUE(b.setFromVariant(2));
    EXPECT_TRUE(b.currentValue());
}

TEST(KvProperty, CopyAndAssign)
{
    KvPropertyUInt source(QStringLiteral("s"), QStringLiteral("Source"), 9);
    source.setHexFormat();
    source.setDescription(QStringLiteral("desc"));
    source.setEditable(false);
    source.setChoices({KvPropertyChoice(QVariant(1), QStringLiteral("one"), QStringLiteral("1st"))});
    KvPropertyUInt target(QStringLiteral("t"), QStringLiteral("Target"), 1);
    QSignalSpy spy(&target, &KvProperty::valueChanged);
    // assign copies the value, description, editability, choices and display base, keeps the
    // target's own id and name, and emits nothing.
    target.assign(source);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(target.id(), QStringLiteral("t"));
    EXPECT_EQ(target.name(), QStringLiteral("Target"));
    EXPECT_EQ(target.description(), QStringLiteral("desc"));
    EXPECT_FALSE(target.isEditable());
    ASSERT_EQ(target.choices().size(), 1);
    EXPECT_EQ(target.choices().first().secondText, QStringLiteral("1st"));
    EXPECT_EQ(target.currentValue(), 9u);
    EXPECT_EQ(target.displayIntegerBase, 16);

    KvPropertyBool flag(QStringLiteral("b"), QStringLiteral("B"), true);
    KvPropertyString text(QStringLiteral("s"), QStringLiteral("S"), QStringLiteral("keep"));
    flag.setDescription(QStringLiteral("from flag"));
    // Between different property types both calls throw std::bad_cast. The target keeps its value
    // but ends up with the source's description.
    EXPECT_THROW(text.copyFrom(flag), std::bad_cast);
    EXPECT_THROW(text.assign(flag), std::bad_cast);
    EXPECT_EQ(text.currentValue(), QStringLiteral("keep"));
    EXPECT_EQ(text.description(), QStringLiteral("from flag"));
}

TEST(KvEnumItem, TextsFromVariant)
{
    // Built from a value alone, both texts are that value's text.
    const KvEnumItem item(QVariant(12));
    EXPECT_EQ(item.text, QStringLiteral("12"));
    EXPECT_EQ(item.secondText, QStringLiteral("12"));
    // Wrapping in QVariant::fromValue needs KvEnumItem declared as a Qt metatype.
    const QVariant carried = QVariant::fromValue(KvEnumItem(QVariant(1), QStringLiteral("One"), QStringLiteral("I")));
    EXPECT_EQ(carried.value<KvEnumItem>().text, QStringLiteral("One"));
}
