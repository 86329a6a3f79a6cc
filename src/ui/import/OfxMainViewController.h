#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QAbstractButton;

namespace dorvask {

class OfxFile;
class OfxFileLogic;
class OfxFileViewController;
class PopoverController;
class UICustomSectionHeader;
class UILabel;
class UIThemeButton;

// The statement files of the documents folder, in three groups: not imported yet, imported
// with a statement starting this month, imported earlier. A click on a file opens its import
// screen; a file's context menu or the Delete key deletes the file after a confirmation; the
// help explains how statement files get into the list, and an empty list says it in its middle.
// "Open File…" takes a statement file from anywhere through the desktop's file dialog: it is
// filed as a copy in the documents folder and opened, as a file handed over by the desktop is.
//
// Files the program has not seen before are read in the background; the list shows them as
// they are filled and regroups. The tools tab presents it in a form sheet and hands it files
// other programs opened with Dorvask (showThisFile).
class OfxMainViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using OfxFilePtr = std::shared_ptr<OfxFile>;
    using OfxFileList = QList<OfxFilePtr>;

    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 40;
    static constexpr int kDeleteAlertTag = 1;
    // The user default keeping the folder a statement file was opened from last.
    static constexpr char kLastFolderKey[] = "ofxOpenFileLastFolder";

    explicit OfxMainViewController(QWidget* parent = nullptr);
    ~OfxMainViewController() override;

    // Opens the import screen of the file of exactly that name; nothing when there is none.
    void showThisFile(const QString& fileName);
    // The statement-file logic's observer call-back and its farewell.
    void newFileUploaded();
    void clearLogic();

    void loadData();
    void getSortedArray();
    void infoButtonClick();
    void closeButtonClick();
    // Asks for a statement file with the desktop's file dialog.
    void openFileButtonClick();
    // Files the chosen statement file as a copy in the documents folder and opens it; a file
    // that is no statement file is refused with the reason.
    void openChosenFile(const QString& path);
    // Opens the import screen of the file (what a click on its row does).
    OfxFileViewController* openFile(const OfxFilePtr& file);
    // The delete request of a row, as its context menu and the Delete key make it.
    void deleteRowAtIndexPath(const IndexPath& indexPath);
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);

    [[nodiscard]] OfxFileList array() const;
    [[nodiscard]] OfxFileList notParsedArray() const;
    [[nodiscard]] OfxFileList currentMonthArray() const;
    [[nodiscard]] OfxFileList nextMonthArray() const;
    [[nodiscard]] int currentMonth() const;
    [[nodiscard]] int currentYear() const;
    // How many files the background reading has filled so far.
    [[nodiscard]] int countOfOFXFiles() const;
    [[nodiscard]] OfxFileLogic* logic() const;
    [[nodiscard]] UILabel* noDateLabel() const;
    // How statement files get into the list; shown while it is empty.
    [[nodiscard]] UILabel* emptyHelpLabel() const;
    [[nodiscard]] QAbstractButton* infoButton() const;
    [[nodiscard]] UIThemeButton* closeButton() const;
    [[nodiscard]] UIThemeButton* openFileButton() const;
    // Made on first use and kept.
    [[nodiscard]] PopoverController* currentPopoverController() const;
    // The header of the group a section shows; null for a section that is not shown.
    [[nodiscard]] UICustomSectionHeader* headerForSection(int section) const;

    void viewWillAppear() override;
    void hideAllPopover() override;
    void refreshGui() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The groups shown, in table order: 0 not imported, 1 this month, 2 earlier.
    [[nodiscard]] QList<int> shownGroups() const;
    [[nodiscard]] OfxFileList* groupOfSection(int section);
    [[nodiscard]] OfxFilePtr fileAt(const IndexPath& indexPath);
    void reloadTable();
    void placeViews();

    std::shared_ptr<OfxFileLogic> m_logic;
    OfxFileList m_array;
    OfxFileList m_notParsedArray;
    OfxFileList m_currentMonthArray;
    OfxFileList m_nextMonthArray;
    int m_numberOfNotParsedSection = -1;
    int m_numberOfcurrentMonthSection = -1;
    int m_numberOfnextMonthSection = -1;
    QPointer<UICustomSectionHeader> m_sectionHeader;
    QPointer<UICustomSectionHeader> m_sectionHeader2;
    QPointer<UICustomSectionHeader> m_sectionHeader3;
    QPointer<UILabel> m_noDateLabel;
    QPointer<UILabel> m_emptyHelpLabel;
    QPointer<QAbstractButton> m_infoButton;
    QPointer<UIThemeButton> m_closeButton;
    QPointer<UIThemeButton> m_openFileButton;
    QPointer<PopoverController> m_currentPopoverController;
    std::optional<IndexPath> m_indexPathOfSelectedItem;
    OfxFilePtr m_fileToDelete;
    bool m_arrayMade = false;
    bool m_needReloadFilesArray = true;
    bool m_backgroundLoadRunning = false;
    bool m_reloadAfterBackgroundLoad = false;
    int m_countOfOFXFiles = 0;
    int m_currentMonth = 0;
    int m_currentYear = 0;
    // Each background reading answers under its own number; only the latest one's list is kept.
    int m_loadGeneration = 0;
};

} // namespace dorvask
