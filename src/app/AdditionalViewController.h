#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QRect>

class QLabel;
class QPushButton;

namespace dorvask {

class NavigationController;
class OfxMainViewController;
class ProfileViewController;

// The tools tab, last of the tab bar: four large picture buttons that open About, Export,
// Import and Profile as form sheets over the tab. The shell also asks it to open the profile
// sheet with its device sync, and to show a statement file that another program handed over.
class AdditionalViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // How long the device sync waits for the profile sheet to settle, in milliseconds.
    static constexpr int kRunSyncDelayMs = 100;

    explicit AdditionalViewController(QWidget* parent = nullptr);
    ~AdditionalViewController() override;

    [[nodiscard]] QPushButton* buttonAbout() const;
    [[nodiscard]] QPushButton* buttonExport() const;
    [[nodiscard]] QPushButton* buttonImport() const;
    [[nodiscard]] QPushButton* buttonProfile() const;
    [[nodiscard]] QLabel* labelAbout() const;
    [[nodiscard]] QLabel* imageAbout() const;
    [[nodiscard]] QLabel* labelImport() const;
    [[nodiscard]] QLabel* labelExport() const;
    [[nodiscard]] QLabel* labelProfile() const;

    // The sheets opened last, while they are up.
    [[nodiscard]] ProfileViewController* profileViewController() const;
    [[nodiscard]] OfxMainViewController* ofxMainViewController() const;

    void aboutButtonClick();
    void exportButtonClick();
    void importButtonClick();
    void profileButtonClick();
    // After a switch of profile for a device sync: the profile sheet, and the sync in it.
    void PINButtonClickAndRunSync();
    // Shows the statement file in the import sheet: the one on screen when it is the sheet's
    // top screen, nothing while another screen lies over it, else a new sheet.
    void showImportedOfxFile(const QString& fileName);

public slots:
    // The tab bar's signal that the user chose this tab.
    void viewDidAppear(bool animated);

protected:
    void loadView() override;
    void refreshGui() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setLocalizedText();
    // Presents the screen in a navigation stack with a hidden bar, as a form sheet.
    NavigationController* presentSheet(UIBaseViewController* screen, const QString& name);
    ProfileViewController* presentProfileScreen();
    OfxMainViewController* presentImportScreen();

    QLabel* m_imageView = nullptr;
    QLabel* m_logoImageView = nullptr;
    QLabel* m_productName = nullptr;
    QLabel* m_familyName = nullptr;
    QLabel* m_verticalLine1 = nullptr;
    QLabel* m_verticalLine2 = nullptr;
    QLabel* m_horizontalLine1 = nullptr;
    QLabel* m_horizontalLine2 = nullptr;
    QPushButton* m_buttonAbout = nullptr;
    QPushButton* m_buttonExport = nullptr;
    QPushButton* m_buttonImport = nullptr;
    QPushButton* m_buttonProfile = nullptr;
    QLabel* m_labelAbout = nullptr;
    QLabel* m_labelExport = nullptr;
    QLabel* m_labelImport = nullptr;
    QLabel* m_labelProfile = nullptr;
    QLabel* m_imageAbout = nullptr;
    QLabel* m_imageExport = nullptr;
    QLabel* m_imageImport = nullptr;
    QLabel* m_imageProfile = nullptr;
    QPointer<ProfileViewController> m_profileViewController;
    QPointer<NavigationController> m_importSheet;
    QPointer<OfxMainViewController> m_ofxMainViewController;
};

} // namespace dorvask
