#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;

namespace dorvask {

struct MailResult;

// The program's alert: a message box that never blocks the caller and tells which button was
// chosen by its index (the cancel button 0 when there is one, the others after it in order).
//
// Its class functions show plain messages, always after taking the wait window down so that
// nothing covers the alert, and run the error report: a question whether to send it, then a
// mail to the support address with the report and the connection log attached. One shared
// instance, never shown, keeps the report in progress. Main thread only.
class UICustomAlertView : public QMessageBox
{
    Q_OBJECT

public:
    // The user default that holds the address error reports go to; empty (the default) leaves
    // the recipient to the user.
    static constexpr char kSupportAddressKey[] = "bugReportAddress";

    // An alert with an optional title and message, a cancel button unless its title is empty,
    // and further buttons. The title is the main text and the message the text below it; without a
    // title the message is the main text.
    UICustomAlertView(const QString& title, const QString& message,
                      const QString& cancelButtonTitle, const QStringList& otherButtonTitles,
                      QWidget* parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int numberOfButtons() const { return int(m_buttons.size()); }
    // -1 when the alert has none.
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelButtonIndex; }
    // Null outside 0 … numberOfButtons() - 1.
    [[nodiscard]] QAbstractButton* buttonAtIndex(int index) const;
    [[nodiscard]] QString buttonTitleAtIndex(int index) const;

    // Shows the alert and returns at once; the answer comes through clickedButtonAtIndex. An
    // alert without a parent goes over the active window.
    void showAlert();
    // The alert deletes itself once answered.
    void setDeleteWhenAnswered(bool deleteWhenAnswered)
    {
        m_deleteWhenAnswered = deleteWhenAnswered;
    }

    // A masked line between the texts and the buttons, for a PIN or password; it takes the
    // keyboard when the alert shows. Made on the first call; later calls hand back the same line.
    QLineEdit* addSecureTextField(const QString& placeholder);
    // The line addSecureTextField() made; null without one. It lives as long as the alert, so
    // an answer handler may still read it.
    [[nodiscard]] QLineEdit* textField() const;

    // The instance that keeps the error report in progress.
    static UICustomAlertView* sharedUICustomAlertView();

    // A new alert without a title: the message and one button "OkButtonTitle" (index 0), shown
    // after the wait window is taken down. `delegate`, when given, gets the button index. The
    // alert deletes itself once answered.
    static UICustomAlertView* showAlertWithMessage(const QString& message,
                                                   std::function<void(int)> delegate = {});

    // Keeps the report (replacing one in progress) and asks whether to send it: "Don't Send"
    // (index 0) or "Send" (index 1). The answer reaches the shared instance's alertView().
    // `viewController` is the screen the mail is asked for from; null means the screen modal
    // screens are presented from. A readable `logFileName` is attached, its user ids and
    // passwords masked.
    static UICustomAlertView*
    showBugReportAlertWithMessage(const QString& message, const QString& reportMessage,
                                  const std::optional<QByteArray>& reportData,
                                  QWidget* viewController, const QString& logFileName);

    // The report question's answer: 1 sends the report, anything else drops it.
    void alertView(UICustomAlertView* alertView, int buttonIndex);
    // Composes the report mail and hands it to the mail composer.
    void sendReport(QWidget* viewController, const QString& reportMessage,
                    const std::optional<QByteArray>& reportData);
    // What became of the report mail: a failure is told to the user; the report is dropped.
    void mailComposeController(const MailResult& result);
    // Forgets the report data, its message and the screen; the log path stays until the next
    // report replaces it.
    void clearClassFields();

    void setReportData(const std::optional<QByteArray>& reportData) { m_reportData = reportData; }
    void setReportMessage(const QString& reportMessage) { m_reportMessage = reportMessage; }
    void setViewController(QWidget* viewController) { m_viewController = viewController; }
    void setLogFileName(const QString& logFileName) { m_logFileName = logFileName; }
    [[nodiscard]] std::optional<QByteArray> reportData() const { return m_reportData; }
    [[nodiscard]] QString reportMessage() const { return m_reportMessage; }
    [[nodiscard]] QWidget* viewController() const { return m_viewController; }
    [[nodiscard]] QString logFileName() const { return m_logFileName; }

    // Paints the alert's own background from four masks, one colour each, in this order: a soft
    // shadow round the panel, the panel, its rim and a band behind the title at the top. Fewer
    // colours paint only the first masks; an empty list goes back to the desktop's look.
    void customizeWithColors(const QList<QColor>& colors);

protected:
    void paintEvent(QPaintEvent* event) override;

signals:
    // Once per alert, for the button chosen; closing the window counts as the cancel button
    // (or as the only button).
    void clickedButtonAtIndex(int buttonIndex);

private:
    void answer();

    QString m_title;
    QString m_message;
    QList<QAbstractButton*> m_buttons;
    int m_cancelButtonIndex = -1;
    int m_tag = 0;
    bool m_answered = false;
    bool m_deleteWhenAnswered = false;
    QPointer<QLineEdit> m_textField;
    QList<QColor> m_maskColors;

    // The report in progress (shared instance only).
    std::optional<QByteArray> m_reportData;
    QString m_reportMessage;
    QPointer<QWidget> m_viewController;
    QString m_logFileName;
};

} // namespace dorvask
