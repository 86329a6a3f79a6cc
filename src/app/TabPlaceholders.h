#pragma once

// The bill minder and accounts tabs have their real screens; they are named here with the pages
// still to come, so whoever knows the tab pages by this header finds all five.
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

class ProfileViewController;
class UIThemeButton;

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

// Tools, always the last tab. Its profile button opens the profile sheet; the rest keeps what
// the shell asked of it.
class AdditionalViewController : public TabPlaceholderViewController
{
    Q_OBJECT

public:
    // How long the device sync waits for the profile sheet to settle, in milliseconds.
    static constexpr int kRunSyncDelayMs = 100;

    explicit AdditionalViewController(QWidget* parent = nullptr);
    ~AdditionalViewController() override;

    // Made when the view loads.
    [[nodiscard]] UIThemeButton* profileButton() const;
    // The profile sheet opened last, while it is up.
    [[nodiscard]] ProfileViewController* profileViewController() const;

    // Opens a statement file that was filed into the documents folder.
    void showImportedOfxFile(const QString& path);
    // Presents the profile sheet as a form sheet.
    void profileButtonClick();
    // After a switch of profile for a device sync: the profile sheet, and the sync in it.
    void PINButtonClickAndRunSync();

    // The paths handed to showImportedOfxFile(), in order.
    [[nodiscard]] QStringList importedOfxFiles() const;
    [[nodiscard]] int pinButtonClickCount() const;

protected:
    void loadView() override;

private:
    ProfileViewController* presentProfileScreen();

    QStringList m_importedOfxFiles;
    int m_pinButtonClickCount = 0;
    QPointer<UIThemeButton> m_profileButton;
    QPointer<ProfileViewController> m_profileViewController;
};

} // namespace dorvask
