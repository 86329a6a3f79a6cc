#pragma once

#include "../../logic/LogicTestProfile.h"
#include "logic/CurrencyLogic.h"
#include "logic/LogicRegistry.h"
#include "model/Currency.h"
#include "ui/kit/UICustomAlertView.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>

namespace dorvask::test {

// One currency row of a fixture.
struct CurrencyRow
{
    QString code;
    double rate = 1;
    QString symbol = QStringLiteral("$");
    bool isDefault = false;
    bool isFavorite = false;
    bool isGeneral = true;
};

// An open profile with every logic registered whose currency table holds only the given rows.
struct CurrencyScreenFixture
{
    LogicTestProfile profile{[] { registerLogics(); }};
    CurrencyLogic* logic = nullptr;

    CurrencyScreenFixture() { logic = profile.provider().logicFor<CurrencyLogic, Currency>(); }

    // Replaces the seeded rows and forgets every currency in memory, as a fresh open would.
    bool useRows(const QList<CurrencyRow>& rows)
    {
        bool ok = logic != nullptr && profile.exec(QStringLiteral("DELETE FROM currency"));
        for (const CurrencyRow& row : rows) {
            ok = ok &&
                 profile.exec(QStringLiteral("INSERT INTO currency VALUES "
                                             "('%1', '%1 name', '%2', %3, %4, %5, %6)")
                                  .arg(row.code, row.symbol, QString::number(row.rate, 'g', 17))
                                  .arg(row.isDefault ? 1 : 0)
                                  .arg(row.isFavorite ? 1 : 0)
                                  .arg(row.isGeneral ? 1 : 0));
        }
        if (!ok)
            return false;
        profile.provider().removeAllObjects();
        logic->clearArrays();
        profile.provider().setDefaultCurrency(logic->getDefaultCurrency());
        return true;
    }

    [[nodiscard]] double storedRate(const QString& code) const
    {
        return profile
            .firstText(QStringLiteral("SELECT rate FROM currency WHERE key = '%1'").arg(code))
            .toDouble();
    }
    // Every row, for comparing the table before and after.
    [[nodiscard]] QString table() const
    {
        return profile.firstText(QStringLiteral(
            "SELECT group_concat(key || ':' || name || ':' || rate || ':' || isDefault || ':' || "
            "isFavorite, ';') FROM (SELECT * FROM currency ORDER BY key)"));
    }
    [[nodiscard]] QString defaultCode() const
    {
        const auto currency = profile.provider().defaultCurrency();
        return currency ? currency->key() : QString();
    }
};

// The alerts on screen now.
inline QList<UICustomAlertView*> shownAlerts()
{
    QList<UICustomAlertView*> alerts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<UICustomAlertView*>(window); alert && alert->isVisible())
            alerts.append(alert);
    }
    return alerts;
}

// What each shown alert says: "title|message|buttons".
inline QStringList shownAlertTexts()
{
    QStringList texts;
    for (UICustomAlertView* alert : shownAlerts()) {
        QStringList buttons;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            buttons.append(alert->buttonTitleAtIndex(i));
        texts.append(QStringLiteral("%1|%2|%3")
                         .arg(alert->title(), alert->message(), buttons.join(QLatin1Char(','))));
    }
    return texts;
}

inline void closeAlerts()
{
    for (UICustomAlertView* alert : shownAlerts())
        delete alert;
}

// A rate line as read, without the marks that keep each symbol's writing direction apart.
inline QString plainRateText(QString text)
{
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

} // namespace dorvask::test
