#pragma once

// Every tab has its real screen now; they are named here so that whoever knows the tab pages by
// this header finds all five.
#include "app/AdditionalViewController.h"
#include "ui/accounts/BalanceSplitViewController.h"
#include "ui/budget/BudgetSplitViewController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/transactions/VudiVurezoMasterViewController.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace dorvask {

// The tab pages whose subsystems are still to come: each is a themed full-screen page that
// names its tab (title and picture) when it is made and counts how often it was told that it
// appeared, so the shell around it can be built and checked now. Each class keeps the name the
// real screen will have, so the tab bar does not change when one of them is replaced.
class TabPlaceholderViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // The tab's text is the visible text of `titleKey`; `pictureName` picks one of the drawn
    // tab pictures ("transactions", "report", "tools").
    TabPlaceholderViewController(const char* titleKey, const QString& pictureName,
                                 QWidget* parent = nullptr);
    ~TabPlaceholderViewController() override;

    [[nodiscard]] QString tabPictureName() const;
    // How often the screen was told that it appeared again.
    [[nodiscard]] int appearanceCount() const;

    // The tab pictures, drawn at 30 × 30 points; a null icon for a name that has none.
    static QIcon tabPicture(const QString& name);

public slots:
    // The tab bar's signal that the user chose this screen's tab.
    virtual void viewDidAppear(bool animated);

private:
    QString m_pictureName;
    int m_appearanceCount = 0;
};

} // namespace dorvask
