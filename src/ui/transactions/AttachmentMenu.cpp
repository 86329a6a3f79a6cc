#include "ui/transactions/AttachmentMenu.h"

#include "ui/kit/UIImageView.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/AttachmentMenuDelegate.h"
#include "ui/transactions/AttachmentSources.h"

namespace dorvask {

namespace {

constexpr int kPlateCap = 12;

} // namespace

AttachmentMenu::AttachmentMenu(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setGeometry(frame.toRect());

    m_backgroundView = new UIImageView(this);
    // The caps keep the plate's rounded ends whatever width the editor gives the menu.
    m_backgroundView->setImageName(QStringLiteral("transactions_elements_podkladka.png"), kPlateCap,
                                   kPlateCap);
    m_backgroundView->setFrame(QRectF(rect()));

    if (AttachmentSources::hasPictureSource())
        addItem(kPictureTag, QStringLiteral("transactions_elements_photo.png"));
    if (AttachmentSources::hasAudioInput())
        addItem(kAudioTag, QStringLiteral("transactions_elements_audio.png"));
    addItem(kTextTag, QStringLiteral("transactions_elements_text.png"));
    layoutSubviews();
}

AttachmentMenu::~AttachmentMenu() = default;

void AttachmentMenu::addItem(int tag, const QString& imageName)
{
    auto* button = new UIThemeButton(this);
    const UIThemeButton::Picture picture{imageName, {}, 0, 0};
    // The same picture in both states: the glow alone shows the touch.
    button->setForegroundPicture(UIThemeButton::State::Normal, picture);
    button->setForegroundPicture(UIThemeButton::State::Highlighted, picture);
    button->setShowsTouchWhenHighlighted(true);
    // Tab reaches the attachment buttons after the rows; Space presses the one it is on.
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &UIThemeButton::clicked, this, [this, button] { itemClick(button); });
    m_items.append(button);
    m_itemTags.append(tag);
}

AttachmentMenuDelegate* AttachmentMenu::delegate() const
{
    return m_delegate.get();
}

void AttachmentMenu::setDelegate(AttachmentMenuDelegate* delegate)
{
    m_delegate.set(delegate);
}

const QList<UIThemeButton*>& AttachmentMenu::items() const
{
    return m_items;
}

const QList<int>& AttachmentMenu::itemTags() const
{
    return m_itemTags;
}

UIImageView* AttachmentMenu::backgroundView() const
{
    return m_backgroundView;
}

void AttachmentMenu::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void AttachmentMenu::itemClick(UIThemeButton* button)
{
    const qsizetype index = m_items.indexOf(button);
    if (index < 0)
        return;
    if (AttachmentMenuDelegate* target = delegate())
        target->attachmentMenuItemClicked(this, m_itemTags.at(index));
}

void AttachmentMenu::layoutSubviews()
{
    // The plate follows the menu, so a menu given a new size never shows a bare strip.
    m_backgroundView->setFrame(QRectF(rect()));
    const qsizetype count = m_items.size();
    if (count == 0)
        return;
    const double width = double(this->width()) / double(count);
    for (qsizetype k = 0; k < count; ++k)
        m_items.at(k)->setFrame(QRectF(width * double(k), 0, width, height()));
}

void AttachmentMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

} // namespace dorvask
