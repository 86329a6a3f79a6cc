#pragma once

#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UISearchTextFieldDelegate.h"

#include <QLatin1String>
#include <QPointer>

#include <memory>

namespace dorvask {

class BaseProvider;
class Payee;
class UICustomButton;
class UIImageButton;
class UISearchTextField;

// The payee row: a search field that completes payee names of the open profile as the user
// types, the matched payee's icon before it, and a round clear button whose action the owner
// connects (clearButton()->clicked). The row keeps the payee the text matches; owners read
// payee() and payeeName() when they save.
//
// The completion is case-sensitive; the search behind it is not. The Done key posts
// "PayeeTableViewCellTextChanged" with the final text under the key "object".
class PayeeTableViewCell : public UIBaseTableViewCell, public UISearchTextFieldDelegate
{
    Q_OBJECT

public:
    // Where the final text travels in the notification's user info.
    static constexpr QLatin1String kNotificationObjectKey{"object"};

    explicit PayeeTableViewCell(CellStyle style = CellStyle::Default,
                                const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~PayeeTableViewCell() override;

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UISearchTextField* textField() const;

    [[nodiscard]] std::shared_ptr<Payee> payee() const;
    // Shows the payee's icon and name (an empty text for none).
    void setPayee(std::shared_ptr<Payee> payee);

    [[nodiscard]] QString payeeName() const;
    // Shows the text and keeps the payee whose whole name it is (letter case aside), if any.
    void setPayeeName(const QString& name);

    [[nodiscard]] bool isFirstResponder() const;
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // Only the search field; the row itself stays tappable.
    void setUserInteractionEnabled(bool enabled);

    [[nodiscard]] UICustomButton* clearButton() const;
    // The row takes the button over; the one it replaces is deleted.
    void setClearButton(UICustomButton* button);

    // The first payee by name that begins with the text becomes the row's payee; its name is
    // the answer.
    QString searchTextField(UISearchTextField* field, const QString& text) override;
    // Ends editing (the completion is taken over) and posts the final text.
    bool searchTextFieldShouldReturn(UISearchTextField* field) override;

protected:
    void layoutSubviews() override;

private:
    // The open profile's payee for the text; the profile is held for the whole search, as its
    // logic goes with it.
    [[nodiscard]] std::shared_ptr<Payee> findPayee(const QString& text, bool increment) const;
    void showIcon();

    UIImageButton* m_imageButton = nullptr;
    UISearchTextField* m_textField = nullptr;
    std::shared_ptr<Payee> m_payee;
    // The profile open when the row was made; the row finds no payees once it is closed.
    std::weak_ptr<BaseProvider> m_provider;
    QPointer<UICustomButton> m_clearButton;
};

} // namespace dorvask
