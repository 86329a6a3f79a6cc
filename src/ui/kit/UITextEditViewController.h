#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>
#include <QString>

namespace dorvask {

class TextView;
class UIBaseTableViewCell;
class UICustomButton;
class UIThemeButton;

// The small editor of a longer text (a payee's or a category's description), shown as popover
// content: one grouped row holding the text, with Cancel and Save on the screen's own top bar
// and a round clear button while the text may be edited. Save hands the text back through
// itemSelected(this, text); openers recognise the editor by its class. A read-only editor only
// shows the text.
//
// The table owns the row and makes it anew on every reload; the text typed so far goes into the
// new row.
class UITextEditViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kEditableRowHeight = 180;
    static constexpr double kReadOnlyRowHeight = 390;

    UITextEditViewController(const QString& text, bool editable, QWidget* parent = nullptr);
    ~UITextEditViewController() override;

    [[nodiscard]] bool isEditable() const;
    // The text given at creation.
    [[nodiscard]] QString string() const;

    // The row and its views; null until the view loads.
    [[nodiscard]] UIBaseTableViewCell* cell() const;
    [[nodiscard]] TextView* textView() const;
    [[nodiscard]] UICustomButton* clearButton() const;
    // The bar's buttons; null for a read-only editor and until the view loads.
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] UIThemeButton* saveButton() const;

    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;

public slots:
    // Empties the text.
    void clearButtonClick();
    // Leaves without telling anyone.
    void cancelButtonClick();
    // Hands the current text back, then leaves.
    void saveButtonClick();
    // The clear button shows only while there is text to clear.
    void textViewDidChange();

protected:
    void loadView() override;
    // The text takes the keyboard once the editor is on screen.
    void showEvent(QShowEvent* event) override;

private:
    void placeBarButtons();
    void leave();

    bool m_editable;
    QString m_string;
    // What the row shows, kept across reloads of the table.
    QString m_text;
    QPointer<UIBaseTableViewCell> m_cell;
    QPointer<TextView> m_textView;
    QPointer<UICustomButton> m_clearButton;
    QPointer<UIThemeButton> m_cancelButton;
    QPointer<UIThemeButton> m_saveButton;
};

} // namespace dorvask
