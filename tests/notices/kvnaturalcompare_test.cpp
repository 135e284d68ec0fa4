#include "toolkit/core/kvnaturalcompare.h"

#include <QChar>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using velden::config_toolkit::naturalCompare;

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST(NaturalCompare, OrdersTheTableOfCases)
{
    struct Case
    {
        QString a;
        QString b;
        int expected; // sign
    };
    const QString arabic3(QChar(0x0663));
    const QString arabic5(QChar(0x0665));
    const QString arabicZero(QChar(0x0660));
    const std::vector<Case> cases = {
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"item2", "item10", -1},
        {"item10", "item9", 1},
        {"100", "99", 1},
        {"a007", "a7", 0},
        {"Abc", "abc", 0},
        {"x0", "x000", 0},
        {"a1", "a01b", -1},
        {"a1b", "a1", 1},
        {"1a", "a1", -1},
        {"x10", "xy", -1},
        {"a0", "a", 1},
        {arabic3, "5", 1},                     // same length: by code unit
        {arabicZero + "1", "1", 1},            // its zero is no leading zero
        {"11", "z", -1},
        {arabic5, "z", -1},                    // a digit of any script stands where ASCII digits do
        {arabic5, "11", -1},
        {arabic5, "-", 1},
        {"item" + arabic5, "item~", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(naturalCompare(c.a, c.b)), c.expected) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(sign(naturalCompare(c.b, c.a)), -c.expected) << c.b.toStdString() << " / " << c.a.toStdString();
    }
    const QString same = QStringLiteral("x");
    EXPECT_EQ(naturalCompare(same, same), 0);
}

// Sorts and ordered maps across the program rely on a strict weak order: for random
// texts of mixed case, ASCII and Arabic-Indic digits and punctuation either side of the
// digits, every pair is antisymmetric and every triple transitive, equivalence included.
TEST(NaturalCompare, IsAStrictWeakOrder)
{
    const QList<QChar> alphabet = {u'a', u'A', u'b', u'Z', u'z', u'0', u'1', u'5', u'9', QChar(0x0660),
                                   QChar(0x0661), QChar(0x0665), QChar(0x0669), u'-', u' ', u'_', u'~',
                                   QChar(0x00E9), QChar(0x00C9)};
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> length(0, 5);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::vector<QString> texts;
    for (int i = 0; i < 110; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text.append(alphabet.at(pick(random)));
        texts.push_back(text);
    }

    const std::size_t n = texts.size();
    std::vector<int> order(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            order[i * n + j] = sign(naturalCompare(texts[i], texts[j]));
    }
    int failures = 0;
    for (std::size_t i = 0; i < n && failures < 5; ++i) {
        EXPECT_EQ(order[i * n + i], 0) << texts[i].toStdString();
        for (std::size_t j = 0; j < n; ++j) {
            if (order[i * n + j] != -order[j * n + i]) {
                ADD_FAILURE() << "not antisymmetric: " << texts[i].toStdString() << " / " << texts[j].toStdString();
                ++failures;
            }
            for (std::size_t k = 0; k < n; ++k) {
                const int ij = order[i * n + j];
                const int jk = order[j * n + k];
                const int ik = order[i * n + k];
                // a <= b <= c gives a <= c, strictly when either step is strict
                const bool broken = (ij <= 0 && jk <= 0 && (ik > 0 || ((ij < 0 || jk < 0) && ik != -1)));
                if (broken && failures < 5) {
                    ADD_FAILURE() << "not transitive: " << texts[i].toStdString() << " / " << texts[j].toStdString()
                                  << " / " << texts[k].toStdString();
                    ++failures;
                }
            }
        }
    }
}
