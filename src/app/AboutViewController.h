#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>

class QAbstractButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace dorvask {

class PopoverController;

// The about page, a form sheet from the tools tab: the program's name and version, rows for
// the help guide, the feedback service, the web site and the interface language, picture
// buttons for the maker's pages and for rating, and the way to the what's-new page. A row or
// button whose address is not set (or is no web address) is not shown.
class AboutViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // The rows' actions; a row not shown leaves its number unused.
    static constexpr int kHelpRow = 0;
    static constexpr int kFeedbackRow = 1;
    static constexpr int kAppsRow = 2;
    static constexpr int kLanguageRow = 3;

    explicit AboutViewController(QWidget* parent = nullptr);
    ~AboutViewController() override;

    [[nodiscard]] QAbstractButton* closeButton() const;
    [[nodiscard]] QAbstractButton* whatsNewButton() const;
    [[nodiscard]] QPushButton* twitterButton() const;
    [[nodiscard]] QPushButton* rateButton() const;
    [[nodiscard]] QPushButton* facebookButton() const;
    [[nodiscard]] QLabel* copyright() const;
    [[nodiscard]] QListWidget* tableView() const;
    // The shown row of the action; null when it is not shown.
    [[nodiscard]] QListWidgetItem* rowItem(int row) const;
    // The language popover while it is shown.
    [[nodiscard]] PopoverController* languagePopover() const;

    // Runs the action of the row.
    void didSelectRow(int row);
    void closeButtonClick();
    void whatsNewTap();
    void rateClick();

protected:
    void loadView() override;
    void refreshGui() override;

private:
    void setLocalizedText();
    // Each as wide as its title needs in the shown language: Close at the left end of the bar,
    // What's new at its right end.
    void placeBarButtons();
    void languageClick();
    // Shows the picture buttons that have somewhere to go, spread over the line.
    void placePictureButtons();

    QLabel* m_appIcon = nullptr;
    QLabel* m_copyright = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QAbstractButton* m_whatsNewButton = nullptr;
    QPushButton* m_twitterButton = nullptr;
    QPushButton* m_rateButton = nullptr;
    QPushButton* m_facebookButton = nullptr;
    QListWidget* m_table = nullptr;
    QPointer<PopoverController> m_languagePopover;
};

} // namespace dorvask
