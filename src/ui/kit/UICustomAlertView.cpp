#include "ui/kit/UICustomAlertView.h"

#include "foundation/Log.h"
#include "foundation/OfxLogMasking.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "foundation/Version.h"
#include "platform/MailComposer.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/UIConfiguration.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace dorvask {

namespace {

// A connection log this large is not a log of a few bank sessions; it stays out of the mail
// rather than being read whole into memory.
constexpr qint64 kMaxLogBytes = 16 * 1024 * 1024;

QPointer<UICustomAlertView>& sharedSlot()
{
    static QPointer<UICustomAlertView> shared;
    return shared;
}

// The window an alert belongs to. Never another alert: those delete themselves once answered,
// and an alert shown from an answer would go with them.
QWidget* alertParent()
{
    QWidget* window = QApplication::activeWindow();
    // A window that has gone is no place to centre an alert on.
    while (window && (qobject_cast<UICustomAlertView*>(window) || !window->isVisible()))
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (window)
        return window;
    // Once a popover has closed, no window may be active again (X11 without a window manager):
    // the alert still belongs over the program's window, not in the middle of the screen.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) && top->isVisible())
            return top;
    }
    return nullptr;
}

// The four alpha masks an alert's own background is painted from, in painting order, with the
// caps they stretch by. The title band keeps its own height at the top.
struct AlertMask
{
    QSize size;
    int leftCap = 0;
    int topCap = 0;
};
constexpr int kAlertMaskCount = 4;
constexpr int kAlertTitleMask = 3;
const AlertMask kAlertMasks[kAlertMaskCount] = {
    {{50, 50}, 20, 20}, // the shadow round the panel
    {{50, 50}, 20, 20}, // the panel
    {{50, 50}, 20, 20}, // its rim
    {{284, 32}, 20, 0}, // the title band
};

// The masks are drawn here rather than read from files: a soft shadow that fades towards the
// edges, the rounded panel inside it, a two-point rim on the panel's edge and a band that
// fades from the panel's top.
QImage alertMaskImage(int index)
{
    const AlertMask& shape = kAlertMasks[index];
    QImage mask(shape.size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel(5, 5, shape.size.width() - 10, shape.size.height() - 10);
    switch (index) {
    case 0:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        for (int step = 0; step < 5; ++step)
            painter.drawRoundedRect(
                QRectF(step, step, shape.size.width() - 2 * step, shape.size.height() - 2 * step),
                12, 12);
        break;
    case 1:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(panel, 8, 8);
        break;
    case 2:
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(panel.adjusted(1, 1, -1, -1), 8, 8);
        break;
    default: {
        QLinearGradient fade(0, panel.top(), 0, shape.size.height());
        fade.setColorAt(0, QColor(0, 0, 0, 150));
        fade.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fade);
        painter.drawRoundedRect(
            QRectF(panel.left(), panel.top(), panel.width(), shape.size.height() - panel.top()), 8,
            8);
        break;
    }
    }
    return mask;
}

// The mask in the colour: the colour's own alpha times the mask's.
QPixmap tintedAlertMask(int index, const QColor& color)
{
    QImage tinted = alertMaskImage(index);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    return QPixmap::fromImage(tinted);
}

QString nameAndVersion()
{
    QString name = QCoreApplication::applicationName();
    QString version = QCoreApplication::applicationVersion();
    if (name.isEmpty())
        name = QLatin1String(kApplicationName);
    if (version.isEmpty())
        version = QLatin1String(kApplicationVersion);
    return QStringLiteral("%1 %2").arg(name, version);
}

std::optional<QByteArray> readLog(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logMessage(
            QStringLiteral("Error report: log %1 not readable: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    if (file.size() > kMaxLogBytes) {
        logMessage(QStringLiteral("Error report: log %1 too large to attach").arg(path));
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

UICustomAlertView::UICustomAlertView(const QString& title, const QString& message,
                                     const QString& cancelButtonTitle,
                                     const QStringList& otherButtonTitles, QWidget* parent)
    : QMessageBox(parent)
    , m_title(title)
    , m_message(message)
{
    setIcon(QMessageBox::NoIcon);
    setTextFormat(Qt::PlainText);
    if (title.isEmpty()) {
        setText(message);
    } else {
        setText(title);
        setInformativeText(message);
    }

    if (!cancelButtonTitle.isEmpty()) {
        m_cancelButtonIndex = 0;
        m_buttons.append(addButton(cancelButtonTitle, QMessageBox::RejectRole));
    }
    for (qsizetype i = 0; i < otherButtonTitles.size(); ++i) {
        const ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole;
        m_buttons.append(addButton(otherButtonTitles.at(i), role));
    }
    // Escape and the window's close button mean the cancel button, or the only button there is.
    if (m_cancelButtonIndex >= 0)
        setEscapeButton(m_buttons.at(m_cancelButtonIndex));
    else if (m_buttons.size() == 1)
        setEscapeButton(m_buttons.constFirst());

    connect(this, &QDialog::finished, this, &UICustomAlertView::answer);
}

QAbstractButton* UICustomAlertView::buttonAtIndex(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

QString UICustomAlertView::buttonTitleAtIndex(int index) const
{
    const QAbstractButton* button = buttonAtIndex(index);
    return button ? button->text() : QString();
}

QLineEdit* UICustomAlertView::addSecureTextField(const QString& placeholder)
{
    if (!m_textField) {
        m_textField = new QLineEdit(this);
        m_textField->setObjectName(QStringLiteral("secureTextField"));
        m_textField->setEchoMode(QLineEdit::Password);
        // The message box has no place for a line of its own: it goes into the box's grid in
        // the row of the buttons, which move one row down.
        auto* grid = qobject_cast<QGridLayout*>(layout());
        auto* buttons = findChild<QDialogButtonBox*>();
        const int index = grid != nullptr && buttons != nullptr ? grid->indexOf(buttons) : -1;
        if (index >= 0) {
            int row = 0;
            int column = 0;
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(buttons);
            grid->addWidget(m_textField, row, 0, 1, grid->columnCount());
            grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
        } else if (layout() != nullptr) {
            // Another layout than the one this was written for: the line still works below.
            layout()->addWidget(m_textField);
        }
    }
    m_textField->setPlaceholderText(placeholder);
    return m_textField;
}

QLineEdit* UICustomAlertView::textField() const
{
    return m_textField;
}

void UICustomAlertView::showAlert()
{
    if (!parentWidget()) {
        if (QWidget* window = alertParent())
            setParent(window, windowFlags());
    }
    open();
    UIConfiguration::customizeAlertView(this);
    if (m_textField)
        m_textField->setFocus();
}

void UICustomAlertView::answer()
{
    if (m_answered)
        return;
    QAbstractButton* chosen = clickedButton();
    if (!chosen)
        chosen = escapeButton();
    const qsizetype index = m_buttons.indexOf(chosen);
    if (index < 0)
        return;
    m_answered = true;
    // The window beneath takes the keyboard back, so Escape and Return go on working there;
    // with no window manager to do it, nothing would have the keyboard.
    if (QWidget* beneath = parentWidget() != nullptr ? parentWidget()->window() : nullptr) {
        QTimer::singleShot(0, beneath, [beneath] {
            if (QApplication::activeWindow() == nullptr && beneath->isVisible())
                beneath->activateWindow();
        });
    }
    if (m_deleteWhenAnswered)
        deleteLater();
    emit clickedButtonAtIndex(int(index));
}

UICustomAlertView* UICustomAlertView::sharedUICustomAlertView()
{
    static QMutex creation;
    QMutexLocker lock(&creation);
    QPointer<UICustomAlertView>& shared = sharedSlot();
    if (!shared) {
        // Lives for the whole run, but as a widget it must go before the application does.
        shared = new UICustomAlertView(QString(), QString(), QString(), QStringList());
        shared->setObjectName(QStringLiteral("sharedUICustomAlertView"));
        if (QCoreApplication* application = QCoreApplication::instance()) {
            connect(application, &QCoreApplication::aboutToQuit, application,
                    [] { delete sharedSlot().data(); });
        }
    }
    return shared;
}

UICustomAlertView* UICustomAlertView::showAlertWithMessage(const QString& message,
                                                           std::function<void(int)> delegate)
{
    ShellHooks::current()->hideWaitWindow();
    auto* alert =
        new UICustomAlertView(QString(), message, QString(), {Strings::text("OkButtonTitle")});
    alert->setDeleteWhenAnswered(true);
    if (delegate)
        connect(alert, &UICustomAlertView::clickedButtonAtIndex, alert, std::move(delegate));
    alert->showAlert();
    return alert;
}

UICustomAlertView* UICustomAlertView::showBugReportAlertWithMessage(
    const QString& message, const QString& reportMessage,
    const std::optional<QByteArray>& reportData, QWidget* viewController,
    const QString& logFileName)
{
    UICustomAlertView* shared = sharedUICustomAlertView();
    shared->setReportData(reportData);
    shared->setReportMessage(reportMessage);
    shared->setViewController(viewController);
    shared->setLogFileName(logFileName);

    ShellHooks::current()->hideWaitWindow();
    auto* alert =
        new UICustomAlertView(QString(), message, Strings::text("BugReportDoNotSendButtonTitle"),
                              {Strings::text("BugReportSendButtonTitle")});
    alert->setDeleteWhenAnswered(true);
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, shared,
            [shared, alert](int buttonIndex) { shared->alertView(alert, buttonIndex); });
    alert->showAlert();
    return alert;
}

void UICustomAlertView::alertView(UICustomAlertView* alertView, int buttonIndex)
{
    if (alertView)
        disconnect(alertView, nullptr, this, nullptr);
    if (buttonIndex == 1)
        sendReport(m_viewController, m_reportMessage, m_reportData);
    else
        clearClassFields();
}

void UICustomAlertView::sendReport(QWidget* viewController, const QString& reportMessage,
                                   const std::optional<QByteArray>& reportData)
{
    const std::shared_ptr<MailComposer> composer = MailComposer::current();
    if (!composer->canSendMail()) {
        showAlertWithMessage(Strings::text("EmailNotConfiguredMessage"));
        clearClassFields();
        return;
    }
    if (!viewController)
        viewController = ModalPresenter::current()->controllerForPresentModal();
    setViewController(viewController);

    MailMessage mail;
    mail.subject = Strings::text("BugReportSubject");
    const QString address =
        UserDefaults::standard().stringForKey(QLatin1String(kSupportAddressKey)).trimmed();
    if (!address.isEmpty())
        mail.recipients.append(address);
    // Reports quote bank exchanges and the log holds whole ones: the user's id and passwords
    // never leave the machine.
    if (reportData) {
        mail.attachments.append(MailAttachment{QStringLiteral("bugReport.txt"),
                                               QStringLiteral("text/plain"),
                                               ofxlogmasking::maskCredentials(*reportData)});
    }
    if (const std::optional<QByteArray> log = readLog(m_logFileName)) {
        mail.attachments.append(MailAttachment{QStringLiteral("ofxLog.txt"),
                                               QStringLiteral("text/plain"),
                                               ofxlogmasking::maskCredentials(*log)});
    }
    mail.body = Strings::text("BugReportBody") +
                QStringLiteral("\n%1:\n\t%2 \n %3")
                    .arg(Strings::text("ErrorDialogTitle"),
                         ofxlogmasking::maskCredentials(reportMessage), nameAndVersion());

    QPointer<UICustomAlertView> self(this);
    composer->send(mail, viewController, [self](const MailResult& result) {
        if (self)
            self->mailComposeController(result);
    });
}

void UICustomAlertView::mailComposeController(const MailResult& result)
{
    if (result.status == MailResult::Status::Failed)
        showAlertWithMessage(result.errorDescription);
    // Without a mail program the report only lands in a file; the user has to know where.
    else if (result.status == MailResult::Status::Saved)
        showAlertWithMessage(Strings::text("MailSavedMessage").arg(result.savedFilePath));
    // The mail program shows its own window and closes it itself: nothing of ours to dismiss.
    clearClassFields();
}

void UICustomAlertView::clearClassFields()
{
    m_reportData.reset();
    m_reportMessage.clear();
    m_viewController = nullptr;
}

void UICustomAlertView::customizeWithColors(const QList<QColor>& colors)
{
    m_maskColors = colors.first(std::min<qsizetype>(colors.size(), kAlertMaskCount));
    update();
}

void UICustomAlertView::paintEvent(QPaintEvent* event)
{
    if (!m_maskColors.isEmpty()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int index = 0; index < m_maskColors.size(); ++index) {
            const AlertMask& shape = kAlertMasks[index];
            const double height = index == kAlertTitleMask
                                      ? std::min<double>(shape.size.height(), this->height())
                                      : this->height();
            KitImages::drawStretched(painter, QRectF(0, 0, width(), height),
                                     tintedAlertMask(index, m_maskColors.at(index)), shape.leftCap,
                                     shape.topCap);
        }
    }
    QMessageBox::paintEvent(event);
}

} // namespace dorvask
