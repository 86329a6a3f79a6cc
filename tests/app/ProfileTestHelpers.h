#pragma once

#include "app/AppDelegate.h"
#include "app/AuthenticationViewController.h"
#include "foundation/ShellHooks.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "ui/kit/UICustomAlertView.h"

#include <QApplication>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

#include <memory>

// What the tests of the profile screens share: the profile list's rows read past the provider,
// the profiles by name, a program started at its login screen, and the alerts on screen.
namespace apptest {

using namespace dorvask;

// Runs a statement on the profile list through a connection of the test's own, so checks read
// what was stored rather than what the provider holds. The first column of each row; a
// statement that fails adds "failed".
inline QStringList runOnList(const QString& path, const char* sql)
{
    QStringList values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            int result = SQLITE_ROW;
            while ((result = sqlite3_step(statement)) == SQLITE_ROW)
                values.append(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
            if (result != SQLITE_DONE)
                values.append(QStringLiteral("failed"));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return values;
}

// The names of the profiles whose stored row is marked last.
inline QStringList storedLastNames(const QString& listPath)
{
    return runOnList(listPath, "SELECT name FROM account WHERE isLast = 1 ORDER BY name");
}

inline UserAccountSyncLogic& profileLogic(AccountDataProvider& list)
{
    return *dynamic_cast<UserAccountSyncLogic*>(list.accountLogic());
}

// The local profile of that name; null when there is none.
inline std::shared_ptr<UserAccount> profileNamed(AccountDataProvider& list, const QString& name)
{
    for (const std::shared_ptr<UserAccount>& account : profileLogic(list).arrayObject()) {
        if (account->name() == name)
            return account;
    }
    return nullptr;
}

// Adds and stores a profile; "" as the PIN leaves it unprotected. Null when it was not stored.
inline std::shared_ptr<UserAccount> addProfile(AccountDataProvider& list, const QString& name,
                                               const QString& pin)
{
    auto account = std::make_shared<UserAccount>();
    account->setName(name);
    account->setPassword(pin);
    return profileLogic(list).addAccount(account, false) ? account : nullptr;
}

// Gives the named profile that PIN and stores it; "" takes the PIN away.
inline bool setPin(AccountDataProvider& list, const QString& name, const QString& pin)
{
    const std::shared_ptr<UserAccount> account = profileNamed(list, name);
    if (!account)
        return false;
    account->setPassword(pin);
    return profileLogic(list).editAccount(account, false);
}

// Starts a program on the list with the shell given and takes the gate decision at once. The
// login screen it shows, loaded; null when the window did not come up or shows no login.
inline AuthenticationViewController* startAtLogin(std::unique_ptr<AppDelegate>& delegate,
                                                  std::shared_ptr<ShellHooks> shell,
                                                  std::shared_ptr<AccountDataProvider> list)
{
    delegate = std::make_unique<AppDelegate>();
    ShellHooks::setCurrent(std::move(shell));
    delegate->setAccountProvider(std::move(list));
    delegate->loadPinOrInterface(false);
    if (!QTest::qWaitForWindowExposed(delegate->window()))
        return nullptr;
    AuthenticationViewController* screen = delegate->authViewController();
    if (screen != nullptr)
        screen->loadViewIfNeeded();
    return screen;
}

inline QList<UICustomAlertView*> shownAlerts()
{
    QList<UICustomAlertView*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible())
            alerts.append(alert);
    }
    return alerts;
}

// The alert with that tag on screen; null when none is.
inline UICustomAlertView* shownAlert(int tag)
{
    for (UICustomAlertView* alert : shownAlerts()) {
        if (alert->tag() == tag)
            return alert;
    }
    return nullptr;
}

} // namespace apptest
