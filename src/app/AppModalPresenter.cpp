#include "app/AppModalPresenter.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationBar.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIConfiguration.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include <utility>

namespace dorvask {

namespace {

// The size a form sheet gets when the screen names none.
constexpr QSize kFormSheetSize(540, 620);

// Dims the window under a centred screen and keeps clicks from reaching what lies below.
class ModalLayer : public QWidget
{
public:
    explicit ModalLayer(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_NoMousePropagation);
        setObjectName(QStringLiteral("modalLayer"));
    }

    // Nothing under an opaque layer shows through, whatever the size of its screen.
    void setOpaque(bool opaque)
    {
        m_opaque = opaque;
        update();
    }

protected:
    // As in any desktop dialog, Escape leaves a screen the way its own button out does (Cancel,
    // Close or Back on the left of its bar); a screen with no such button keeps the key.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            if (QAbstractButton* out = buttonOut()) {
                out->click();
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(),
                         m_opaque ? UIConfiguration::modalDarkBraunColor() : QColor(0, 0, 0, 110));
    }

private:
    // The left button of the bar on show, when it is a way out. Screens carry one of two bars.
    [[nodiscard]] QAbstractButton* buttonOut() const
    {
        QList<QWidget*> lefts;
        for (NavigationController* controller : findChildren<NavigationController*>()) {
            NavigationBar* bar = controller->navigationBar();
            NavigationItem* item = bar ? bar->navigationItem() : nullptr;
            if (UIBarButtonItem* left = item ? item->leftBarButtonItem() : nullptr)
                lefts.append(left->button());
        }
        for (UIBaseNavigationItem* bar : findChildren<UIBaseNavigationItem*>())
            lefts.append(bar->leftView());
        for (QWidget* left : std::as_const(lefts)) {
            auto* button = qobject_cast<QAbstractButton*>(left);
            if (!button || !button->isVisible() || !button->isEnabled())
                continue;
            static const char* const kWaysOut[] = {"CancelButtonTitle", "CloseButtonTitle",
                                                   "BackButtonTitle"};
            for (const char* key : kWaysOut) {
                if (button->text() == Strings::text(key))
                    return button;
            }
        }
        return nullptr;
    }

    bool m_opaque = false;
};

bool isFullScreenPage(const QWidget* screen)
{
    const auto* base = qobject_cast<const UIBaseViewController*>(screen);
    return base && base->controllerType() == UIBaseViewController::kControllerTypeFullScreen;
}

bool holds(const QWidget* outer, const QWidget* inner)
{
    return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

} // namespace

AppModalPresenter::AppModalPresenter(PresentingSource source, QWidget* fallbackWindow)
    : m_source(std::move(source))
    , m_fallbackWindow(fallbackWindow)
{}

AppModalPresenter::~AppModalPresenter()
{
    dismissAll();
}

QWidget* AppModalPresenter::controllerForPresentModal()
{
    return m_source ? m_source() : nullptr;
}

void AppModalPresenter::presentModal(QWidget* screen, QWidget* presenting, bool animated)
{
    Q_UNUSED(animated)
    if (!screen)
        return;
    dropDead();
    if (!presenting)
        presenting = controllerForPresentModal();
    QWidget* window = presenting ? presenting->window() : m_fallbackWindow.data();
    if (!window)
        window = QApplication::activeWindow();
    if (!window) {
        // Nothing to show it in: the screen is not lost, it only waits for its owner.
        screen->deleteLater();
        return;
    }

    auto* layer = new ModalLayer(window);
    screen->setParent(layer);
    Presentation presentation{presenting, screen, layer, presenting != nullptr};
    m_presentations.append(presentation);
    window->installEventFilter(this);
    if (presenting)
        connect(presenting, &QObject::destroyed, this, [this] { dropDead(); });
    connect(screen, &QObject::destroyed, this, [this] { dropDead(); });
    layOut(presentation);
    layer->show();
    layer->raise();
    screen->show();
    if (const Presentation* top = onTopIn(window);
        top && top->layer != layer && !holds(top->screen, presenting)) {
        layer->setEnabled(false);
        m_disabled.append(layer);
        top->layer->raise();
        // What the on-top screen presented itself (the PIN recovery of the lock) stays above it.
        for (const Presentation& own : std::as_const(m_presentations)) {
            if (own.layer && own.layer != top->layer && holds(top->screen, own.presenting))
                own.layer->raise();
        }
        return;
    }
    screen->setFocus();
}

void AppModalPresenter::presentOnTop(QWidget* screen, QWidget* presenting)
{
    presentModal(screen, presenting, false);
    if (m_presentations.isEmpty() || m_presentations.constLast().screen != screen)
        return;
    Presentation& top = m_presentations.last();
    top.onTop = true;
    static_cast<ModalLayer*>(top.layer.data())->setOpaque(true);
    for (QWidget* child :
         top.layer->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != top.layer && child->isEnabled()) {
            child->setEnabled(false);
            m_disabled.append(child);
        }
    }
    screen->setFocus();
}

const AppModalPresenter::Presentation* AppModalPresenter::onTopIn(const QWidget* window) const
{
    for (const Presentation& presentation : m_presentations) {
        if (presentation.onTop && presentation.layer &&
            presentation.layer->parentWidget() == window)
            return &presentation;
    }
    return nullptr;
}

void AppModalPresenter::releaseInput()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_disabled)) {
        if (widget)
            widget->setEnabled(true);
    }
    m_disabled.clear();
}

bool AppModalPresenter::dismissModal(QWidget* screen, bool animated)
{
    Q_UNUSED(animated)
    dropDead();
    for (qsizetype i = m_presentations.size() - 1; i >= 0; --i) {
        if (holds(m_presentations.at(i).screen, screen)) {
            remove(i);
            return true;
        }
    }
    return false;
}

QWidget* AppModalPresenter::presentedBy(const QWidget* presenting) const
{
    if (!presenting)
        return nullptr;
    for (const Presentation& presentation : m_presentations) {
        if (presentation.screen && holds(presenting, presentation.presenting))
            return presentation.screen;
    }
    return nullptr;
}

void AppModalPresenter::dismissAllPresentedFrom(const QWidget* presenting)
{
    for (qsizetype i = m_presentations.size() - 1; i >= 0; --i) {
        if (i < m_presentations.size() && holds(presenting, m_presentations.at(i).presenting))
            remove(i);
    }
}

void AppModalPresenter::dismissAll()
{
    while (!m_presentations.isEmpty())
        remove(m_presentations.size() - 1);
}

QList<QWidget*> AppModalPresenter::presentedScreens() const
{
    QList<QWidget*> screens;
    for (const Presentation& presentation : m_presentations) {
        if (presentation.screen)
            screens.append(presentation.screen);
    }
    return screens;
}

void AppModalPresenter::relayout()
{
    for (const Presentation& presentation : std::as_const(m_presentations))
        layOut(presentation);
}

void AppModalPresenter::layOut(const Presentation& presentation)
{
    if (!presentation.layer || !presentation.screen)
        return;
    QWidget* window = presentation.layer->parentWidget();
    if (!window)
        return;
    presentation.layer->setGeometry(window->rect());
    QWidget* screen = presentation.screen;
    if (isFullScreenPage(screen)) {
        screen->setGeometry(presentation.layer->rect());
        return;
    }
    QSize size = screen->size();
    if (!screen->testAttribute(Qt::WA_Resized) || size.isEmpty())
        size = kFormSheetSize;
    size = size.boundedTo(presentation.layer->size());
    const QRect area = presentation.layer->rect();
    screen->setGeometry(QRect(QPoint(area.x() + (area.width() - size.width()) / 2,
                                     area.y() + (area.height() - size.height()) / 2),
                              size));
}

void AppModalPresenter::remove(qsizetype index)
{
    const Presentation presentation = m_presentations.takeAt(index);
    if (presentation.onTop)
        releaseInput();
    // Whatever this screen presented goes with it.
    if (presentation.screen)
        dismissAllPresentedFrom(presentation.screen);
    // The keyboard goes back to the screen still shown below, so its keys (Escape, Return)
    // keep working; without this it would fall to whatever lies under every layer.
    const QWidget* focus = QApplication::focusWidget();
    const bool hadKeyboard =
        presentation.layer && focus != nullptr && presentation.layer->isAncestorOf(focus);
    if (presentation.layer) {
        presentation.layer->hide();
        if (hadKeyboard) {
            for (qsizetype i = m_presentations.size() - 1; i >= 0; --i) {
                const Presentation& below = m_presentations.at(i);
                if (below.screen && below.layer && below.layer->isVisible() &&
                    below.layer->parentWidget() == presentation.layer->parentWidget()) {
                    below.screen->setFocus(Qt::OtherFocusReason);
                    break;
                }
            }
        }
        // Later, because a screen usually asks from inside its own click handler.
        presentation.layer->deleteLater();
    }
}

void AppModalPresenter::dropDead()
{
    for (qsizetype i = m_presentations.size() - 1; i >= 0; --i) {
        if (i >= m_presentations.size())
            continue;
        const Presentation& presentation = m_presentations.at(i);
        // A screen whose presenter went away has nobody to return to.
        const bool presenterGone = presentation.hadPresenter && !presentation.presenting;
        if (!presentation.screen || !presentation.layer || presenterGone)
            remove(i);
    }
}

bool AppModalPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        for (const Presentation& presentation : std::as_const(m_presentations)) {
            if (presentation.layer && presentation.layer->parentWidget() == watched)
                layOut(presentation);
        }
    }
    // A key nobody took reaches the window; while a screen is presented over it the key was
    // meant for that screen (its Return and Escape), wherever the keyboard had been left.
    if (event->type() == QEvent::KeyPress) {
        for (qsizetype i = m_presentations.size() - 1; i >= 0; --i) {
            const Presentation& top = m_presentations.at(i);
            if (!top.screen || !top.layer || top.layer->parentWidget() != watched ||
                !top.layer->isVisible() || !top.layer->isEnabled())
                continue;
            const QWidget* focus = QApplication::focusWidget();
            if (focus != nullptr && top.layer->isAncestorOf(focus))
                break;
            QWidget* screen = top.screen;
            screen->setFocus(Qt::OtherFocusReason);
            const auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text(),
                            key->isAutoRepeat(), ushort(key->count()));
            QApplication::sendEvent(screen, &again);
            return again.isAccepted();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace dorvask
