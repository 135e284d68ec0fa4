/*
 * Builds a sample property tree that property-grid tests share. Members are initialised in
 * declaration order, so root exists before every group and property below is created with &root as
 * its parent. The constructor body then files each one into its group, links the groups under
 * root, and sets descriptions, visibility, editability, numeric limits and choice lists. Tests
 * reach the pieces through the public member pointers.
 */
#pragma once

#include "toolkit/core/kvproperties.h"
#include "toolkit/core/kvpropertybool.h"
#include "toolkit/core/kvpropertydouble.h"
#include "toolkit/core/kvpropertystring.h"
#include "toolkit/core/kvpropertyuint.h"

#include <QString>
#include <QStringList>

namespace propertygridtest {

using namespace velden::config_toolkit;

/// A collection with three shown groups ("General", "Numbers", "Choices"), one group of
/// invisible properties only, a group nested in "General" and a property outside every
/// group. The collection owns all of them.
struct SampleProperties
{
    // Nested is linked into general, not into root, so it appears only one level below "General".
    SampleProperties()
    {
        general->addProperty(text);
        general->addProperty(flag);
        general->addProperty(lockedFlag);
        general->addProperty(invisible);
        general->addChildGroup(nested);
        // The "deep" and "gone" properties are not kept as members and are reached only through
        // their groups.
        nested->addProperty(new KvPropertyString(QStringLiteral("deep"), QStringLiteral("Deep"), QString(), &root));
        hidden->addProperty(new KvPropertyString(QStringLiteral("gone"), QStringLiteral("Gone"), QString(), &root));
        // "gone" is the only property of hidden, so hiding it leaves that group with invisible
        // properties alone.
        hidden->properties().first()->setVisible(false);
        numbers->addProperty(number);
        numbers->addProperty(ratio);
        choices->addProperty(single);
        choices->addProperty(multi);
        choices->addProperty(locked);
        choices->addProperty(lockedPlain);
        // Groups are linked to root in this order: general, hidden, numbers, choices.
        for (KvProperties *group : {general, hidden, numbers, choices})
            root.addChildGroup(group);
        // "loose" is added to root directly and so sits outside every group.
        root.addProperty(new KvPropertyString(QStringLiteral("loose"), QStringLiteral("Loose"), QString(), &root));

        text->setDescription(QStringLiteral("Free text."));
        general->header()->setDescription(QStringLiteral("Common settings."));
        lockedFlag->setEditable(false);
        invisible->setVisible(false);

        // The unsigned property's settings are plain fields, while the double property's settings
        // go through setters.
        number->minimum = 1;
        number->maximum = 500;
        number->singleStep = 5;
        number->stepType = 1;
        number->specialValueText = QStringLiteral("auto");
        number->prefix = QStringLiteral("0x");
        number->suffix = QStringLiteral(" B");
        number->displayIntegerBase = 16;
        ratio->setMinimum(-1.5);
        ratio->setMaximum(2.5);
        ratio->setSingleStep(0.25);
        ratio->setStepType(1);
        ratio->setSpecialValueText(QStringLiteral("off"));
        ratio->setPrefix(QStringLiteral("~"));
        ratio->setSuffix(QStringLiteral(" V"));

        // The value "slow" is one of the two listed choices.
        single->setChoices({KvEnumItem(QStringLiteral("fast")), KvEnumItem(QStringLiteral("slow"))});
        multi->setChoices({KvEnumItem(QStringLiteral("A")), KvEnumItem(QStringLiteral("B")),
                           KvEnumItem(QStringLiteral("C")), KvEnumItem(QStringLiteral("D"))});
        // The selection B and D matches multi's stored value "B,D".
        multi->setSelectedChoices({QStringLiteral("B"), QStringLiteral("D")});
        locked->setEditable(false);
        // locked carries a read-only text and lockedPlain none, so tests can compare the two kinds
        // of uneditable choice rows.
        locked->setReadOnlyText(QStringLiteral("set by the board"));
        lockedPlain->setEditable(false);
    }

    KvProperties root{QStringLiteral("root"), QStringLiteral("Root")};
    KvProperties *general = new KvProperties(QStringLiteral("general"), QStringLiteral("General"), &root);
    KvProperties *nested = new KvProperties(QStringLiteral("nested"), QStringLiteral("Nested"), &root);
    KvProperties *hidden = new KvProperties(QStringLiteral("hidden"), QStringLiteral("Hidden"), &root);
    KvProperties *numbers = new KvProperties(QStringLiteral("numbers"), QStringLiteral("Numbers"), &root);
    KvProperties *choices = new KvProperties(QStringLiteral("choices"), QStringLiteral("Choices"), &root);

    KvPropertyString *text = new KvPropertyString(QStringLiteral("text"), QStringLiteral("Text"),
                                                  QStringLiteral("hello"), &root);
    KvPropertyBool *flag = new KvPropertyBool(QStringLiteral("flag"), QStringLiteral("Flag"), true, &root);
    KvPropertyBool *lockedFlag = new KvPropertyBool(QStringLiteral("lockedFlag"), QStringLiteral("Locked flag"),
                                                    false, &root);
    KvPropertyString *invisible = new KvPropertyString(QStringLiteral("invisible"), QStringLiteral("Invisible"),
                                                       QString(), &root);
    KvPropertyUInt *number = new KvPropertyUInt(QStringLiteral("number"), QStringLiteral("Number"), 42, &root);
    KvPropertyDouble *ratio = new KvPropertyDouble(QStringLiteral("ratio"), QStringLiteral("Ratio"), 1.25, 1.0,
                                                   &root);
    KvPropertyString *single = new KvPropertyString(QStringLiteral("single"), QStringLiteral("Single"),
                                                    QStringLiteral("slow"), &root);
    KvPropertyString *multi = new KvPropertyString(QStringLiteral("multi"), QStringLiteral("Multi"),
                                                   QStringLiteral("B,D"), &root);
    KvPropertyString *locked = new KvPropertyString(QStringLiteral("locked"), QStringLiteral("Locked"),
                                                    QStringLiteral("7"), &root);
    KvPropertyString *lockedPlain = new KvPropertyString(QStringLiteral("lockedPlain"),
                                                         QStringLiteral("Locked plain"), QStringLiteral("9"), &root);
};

} // namespace propertygridtest
