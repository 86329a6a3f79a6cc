/*
 * Pins down the rows and the action sheet built from the kit: where their parts sit, which text
 * and picture they show in each state, and whom a click reaches. Most row tests make one cell
 * without a parent, give it a size, show it and compare geometry with figures worked out by hand.
 * Sizes that depend on the font are computed from the measured text instead. The sheet tests check
 * which buttons are kept, that one showing gives one answer, and how the date format is picked.
 */
#include "foundation/Strings.h"
#include "model/Categories.h"
#include "model/Payee.h"
#include "ui/kit/BalanceAddCellView.h"
#include "ui/kit/CustomActionSheet.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICheckButtonTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISegmentedControlCell.h"
#include "ui/kit/UISegmentedControlCellDelegate.h"
#include "ui/kit/UISettingCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QWidgetAction>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// Expected places do not depend on the picture's size; the tests use it as an icon that is not
// null.
QPixmap icon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return pixmap;
}

// Remembers every pick a segmented row hands on.
class RecordingSegmentDelegate : public QObject, public UISegmentedControlCellDelegate
{
public:
    // Keeps the calling cell along with the index, so a test can check that the row passed itself
    // on and not the control inside it.
    void setSelectedIndex(UISegmentedControlCell* cell, int index) override
    {
        picks.append({cell, index});
    }

    QList<std::pair<UISegmentedControlCell*, int>> picks;
};

} // namespace

// Each test builds its own rows, so no state passes from one to the next. Several _data slots ask
// fonts, pictures or translated texts for their rows, which works because QTEST_MAIN has made the
// application by then.
class TstListCells : public QObject
{
    Q_OBJECT

private slots:
    void kitHasEveryPictureTheRowsName_data();
    void kitHasEveryPictureTheRowsName();

    void itemValueFollowsCaptionAndIcon_data();
    void itemValueFollowsCaptionAndIcon();
    void itemNullIconMovesValueBack();
    void itemControlsAreMadeOnceAndPlacedAtTheRightEnd_data();
    void itemControlsAreMadeOnceAndPlacedAtTheRightEnd();

    void periodLabelsCentreByTruncation_data();
    void periodLabelsCentreByTruncation();
    void periodDateTurnsWhiteOnlyWhileSelected();

    void moreArrowPointsUpWhileOpen();

    void imageTitlePlaceholderStandsInForMissingTitle_data();
    void imageTitlePlaceholderStandsInForMissingTitle();
    void imageTitleValueIsShownButNotEditable();
    void imageTitleFieldMovesPastIconOnly_data();
    void imageTitleFieldMovesPastIconOnly();

    void segmentedPicksReachOnlyALiveDelegate();
    void segmentedControlSitsCentredUnderCaption();

    void checkButtonRowPlacesBoxOnEitherSide_data();
    void checkButtonRowPlacesBoxOnEitherSide();

    void settingRowShowsEntryOrNone_data();
    void settingRowShowsEntryOrNone();

    void addRowPlateRestsOnSelectedPictureAndSwapsWhilePressed();
    void addRowPlateFollowsWidthCaptionKeepsIt();

    void actionSheetKeepsAtMostTwoFurtherButtons_data();
    void actionSheetKeepsAtMostTwoFurtherButtons();
    void actionSheetAnswersOnceAndClosingIsCancel();
    void actionSheetReadsTheChosenDateFormat();
};

void TstListCells::kitHasEveryPictureTheRowsName_data()
{
    QTest::addColumn<QString>("name");
    // The arrow names carry ".png" and the two plate names do not, so the lookup has to work with
    // both forms.
    for (const char* name : {"budgetSectionButtonUpN.png", "budgetSectionButtonUpH.png",
                             "budgetSectionButtonDownN.png", "budgetSectionButtonDownH.png",
                             BalanceAddCellView::kRestingPlate, BalanceAddCellView::kPressedPlate})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TstListCells::kitHasEveryPictureTheRowsName()
{
    QFETCH(QString, name);
    QVERIFY(KitImages::hasImage(name));
    QVERIFY(!KitImages::imageNamed(name).isNull());
}

void TstListCells::itemValueFollowsCaptionAndIcon_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<int>("nameX");

    // Without a caption the title keeps 3 points, and 3 more part it from the value.
    QTest::newRow("no caption") << QString() << false << 16;
    // 10 for the margin, 3 for the title and 3 between give 16, and an icon adds 37, which makes
    // 53.
    QTest::newRow("no caption, icon") << QString() << true << 53;
    // With a caption the value starts 6 points after the caption's text (plus the icon's 37).
    QTest::newRow("caption") << QStringLiteral("Repeat") << false << -1;
    // -1 means the place depends on the caption's measured width, so the test works it out itself.
    QTest::newRow("caption, icon") << QStringLiteral("Repeat") << true << -1;
}

// Checks the value's start against a fixed number or the caption's measured end, then that the
// value fills the rest of the row and that an icon stands 37 before it.
void TstListCells::itemValueFollowsCaptionAndIcon()
{
    QFETCH(QString, caption);
    QFETCH(bool, withIcon);
    QFETCH(int, nameX);

    ItemTableViewCell cell(QStringLiteral("item"));
    cell.resize(320, 44);
    cell.show();
    // A null caption skips the call, so the row is tested as one that never had a title set.
    if (!caption.isNull())
        cell.setTitle(caption);
    cell.setText(QStringLiteral("Monthly"), withIcon ? icon() : QPixmap());

    if (nameX < 0) {
        QCOMPARE(cell.title()->text(), caption + QLatin1Char(':'));
        // The width is measured on the text with its colon, as the row shows it. A caption 50 wide
        // gives 10 + 50 + 6 = 66, or 103 with an icon.
        nameX = qRound(10 + cell.title()->textWidth() + 6 + (withIcon ? 37 : 0));
    }
    QCOMPARE(cell.name()->x(), nameX);
    QCOMPARE(cell.name()->width(), cell.contentView()->width() - nameX);
    QCOMPARE(cell.imageButton()->isHidden(), !withIcon);
    if (withIcon)
        QCOMPARE(cell.imageButton()->x(), nameX - 37);
}

// Sets an icon and takes it away again, as happens when a reused row gets a value without one. The
// value must move back by the whole 37 the icon took.
void TstListCells::itemNullIconMovesValueBack()
{
    ItemTableViewCell cell(QStringLiteral("item"));
    cell.resize(320, 44);
    cell.show();
    cell.setTitle(QStringLiteral("Cleared"));
    cell.setText(QStringLiteral("Yes"), icon());
    const int withIcon = cell.name()->x();

    cell.setText(QStringLiteral("No"), QPixmap());
    QCOMPARE(cell.name()->x(), withIcon - 37);
    QVERIFY(cell.imageButton()->isHidden());
    QCOMPARE(cell.name()->text(), QStringLiteral("No"));
}

void TstListCells::itemControlsAreMadeOnceAndPlacedAtTheRightEnd_data()
{
    QTest::addColumn<bool>("platformStyle");
    QTest::newRow("own caption and value") << false;
    // The profile screens make the row with the subtitle style and use only the controls.
    QTest::newRow("subtitle style") << true;
}

void TstListCells::itemControlsAreMadeOnceAndPlacedAtTheRightEnd()
{
    QFETCH(bool, platformStyle);
    std::unique_ptr<ItemTableViewCell> made =
        platformStyle ? std::make_unique<ItemTableViewCell>(
                            UIBaseTableViewCell::CellStyle::Subtitle, QStringLiteral("item"))
                      : std::make_unique<ItemTableViewCell>(QStringLiteral("item"));
    ItemTableViewCell& cell = *made;
    cell.resize(320, 44);
    cell.show();
    // With the subtitle style the row has neither title nor image button, and both getters give
    // null. The controls further down work in both styles.
    QCOMPARE(cell.title() == nullptr, platformStyle);
    QCOMPARE(cell.imageButton() == nullptr, platformStyle);
    // Nothing is made before it is asked for.
    QVERIFY(cell.findChildren<UICustomButton*>().isEmpty());
    QVERIFY(cell.findChildren<UICheckButton*>().isEmpty());
    QVERIFY(cell.findChildren<UIActivityIndicatorView*>().isEmpty());

    // The first call makes the button and later calls return the same one, which the count of one
    // child confirms.
    UICustomButton* clear = cell.clearButton();
    QCOMPARE(cell.clearButton(), clear);
    QCOMPARE(cell.findChildren<UICustomButton*>().size(), 1);
    QCOMPARE(clear->customButtonType(), 0);

    // Hiding a box that was never made makes it, hidden.
    cell.setCheckButtonHidden(true);
    UICheckButton* check = cell.checkButton();
    QVERIFY(check->isHidden());
    QCOMPARE(cell.findChildren<UICheckButton*>().size(), 1);
    cell.setCheckButtonHidden(false);
    QVERIFY(!check->isHidden());

    // Made on demand like the others, but hidden and standing still until somebody starts it.
    UIActivityIndicatorView* spinner = cell.activityIndicator();
    QCOMPARE(cell.activityIndicator(), spinner);
    QVERIFY(spinner->isHidden());
    QVERIFY(!spinner->isAnimating());
    QCOMPARE(spinner->activityIndicatorViewStyle(), UIActivityIndicatorView::Style::Gray);

    const int w = cell.contentView()->width();
    const int h = cell.contentView()->height();
    // A square as high as the row, against the right end: in a content of 320 x 44 it would start
    // at 276.
    QCOMPARE(clear->geometry(), QRect(w - h, 0, h, h));
    // (44 - 37) / 2 = 3.5 rounds to 4; the box overhangs the content by 3.
    QCOMPARE(check->geometry(), QRect(w - 34, 4, 37, 37));
    // The spinner's middle is the box's (4 + 18.5); its top, 12.5, lands on 13.
    QCOMPARE(spinner->geometry(), QRect(w - 34 - 20 - 5, 13, 20, 20));

    // The controls must follow a later resize and not keep the places they were made with. For the
    // box, (60 - 37) / 2 = 11.5 rounds to 12.
    cell.resize(400, 60);
    const int wider = cell.contentView()->width();
    QCOMPARE(clear->geometry(), QRect(wider - 60, 0, 60, 60));
    QCOMPARE(check->geometry(), QRect(wider - 34, 12, 37, 37));
}

void TstListCells::periodLabelsCentreByTruncation_data()
{
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("labelY");
    // The label is 20 high, so its top is (44 - 20) / 2 = 12.
    QTest::newRow("even difference") << 44 << 12;
    // (45 - 20) / 2 = 12.5 is cut to 12, where rounding would give 13.
    QTest::newRow("odd difference drops the half") << 45 << 12;
    QTest::newRow("odd difference, larger") << 31 << 5;
    // (19 - 20) / 2 = -0.5 becomes 0. Rounding down would put the label at -1, above the row.
    QTest::newRow("row lower than the label cuts toward zero") << 19 << 0;
}

void TstListCells::periodLabelsCentreByTruncation()
{
    QFETCH(int, rowHeight);
    QFETCH(int, labelY);
    PeriodTableViewCell cell(QStringLiteral("period"));
    cell.resize(320, rowHeight);
    cell.show();
    cell.setLabel(QStringLiteral("Period:"));
    cell.setDate(QStringLiteral("1 May – 31 May 2023"));
    QCOMPARE(cell.labell()->geometry(), QRect(10, labelY, 80, 20));
    // The date starts where the caption's 80 end, at 90, and shares its top.
    QCOMPARE(cell.dateLabell()->geometry(), QRect(90, labelY, 185, 20));
}

void TstListCells::periodDateTurnsWhiteOnlyWhileSelected()
{
    PeriodTableViewCell cell(QStringLiteral("period"));
    // Read before any selection, so the last check can tell that the very same colour comes back.
    const QColor orange = cell.dateLabell()->textColor();
    // A burnt orange that still reads on the light cell.
    QCOMPARE(orange, QColor(156, 70, 0));
    QVERIFY(cell.dateLabell()->alignment() & Qt::AlignRight);
    cell.setSelected(true);
    QCOMPARE(cell.dateLabell()->textColor(), QColor(Qt::white));
    // The caption keeps its dark colour while selected; only the date changes.
    QCOMPARE(cell.labell()->textColor(), UIConfiguration::modalDarkBraunColor());
    cell.setSelected(false);
    QCOMPARE(cell.dateLabell()->textColor(), orange);
}

void TstListCells::moreArrowPointsUpWhileOpen()
{
    using State = UIThemeButton::State;
    MoreTableViewCell cell(QStringLiteral("more"));
    cell.resize(320, 44);
    cell.show();
    QVERIFY(!cell.open());
    UIThemeButton* arrow = cell.accessoryButton();
    QVERIFY(arrow);
    // Pictures are compared by name, for the normal and the pressed state, since both have to turn
    // round together.
    QCOMPARE(arrow->foregroundPicture(State::Normal).name,
             QStringLiteral("budgetSectionButtonDownN.png"));
    QCOMPARE(arrow->foregroundPicture(State::Highlighted).name,
             QStringLiteral("budgetSectionButtonDownH.png"));

    cell.setOpen(true);
    QCOMPARE(arrow->foregroundPicture(State::Normal).name,
             QStringLiteral("budgetSectionButtonUpN.png"));
    QCOMPARE(arrow->foregroundPicture(State::Highlighted).name,
             QStringLiteral("budgetSectionButtonUpH.png"));
    // A later layout (a resize, a table reload) keeps the open arrow.
    cell.resize(400, 44);
    QCOMPARE(arrow->foregroundPicture(State::Normal).name,
             QStringLiteral("budgetSectionButtonUpN.png"));

    // The arrow reaches the owner as an accessory click.
    QSignalSpy clicks(&cell, &UIBaseTableViewCell::accessoryButtonClick);
    // The click goes to the arrow, but the spy listens on the cell: the row must pass it on as its
    // own signal, once.
    QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

void TstListCells::imageTitlePlaceholderStandsInForMissingTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("fieldPlaceholder");

    QTest::newRow("placeholder alone becomes the caption")
        << QString() << QStringLiteral("Payee") << QStringLiteral("Payee:")
        << QStringLiteral("Payee");
    QTest::newRow("empty title counts as none")
        << QStringLiteral("") << QStringLiteral("Class") << QStringLiteral("Class:")
        << QStringLiteral("Class");
    QTest::newRow("with a title the placeholder is the field's")
        << QStringLiteral("Category") << QStringLiteral("None") << QStringLiteral("Category:")
        << QStringLiteral("None");
}

// The placeholder has two uses, as caption when no title is set and as the field's hint in each
// case. Only the caption gets a colon.
void TstListCells::imageTitlePlaceholderStandsInForMissingTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, placeholder);
    QFETCH(QString, caption);
    QFETCH(QString, fieldPlaceholder);

    UIImageTitleTableViewCell cell(QStringLiteral("picker"));
    // A null title means that setTitle() is not called at all.
    if (!title.isNull())
        cell.setTitle(title);
    cell.setPlaceholder(placeholder);
    QCOMPARE(cell.textLabel()->text(), caption);
    QCOMPARE(cell.textField()->placeholderText(), fieldPlaceholder);
    // The getter gives back the text as it was set, without the colon the caption shows.
    QCOMPARE(cell.placeholder(), placeholder);
}

void TstListCells::imageTitleValueIsShownButNotEditable()
{
    UIImageTitleTableViewCell cell(QStringLiteral("picker"));
    cell.setTitle(QStringLiteral("Category"));
    cell.setTextString(QStringLiteral("Food"));
    QCOMPARE(cell.textString(), QStringLiteral("Food"));
    QCOMPARE(cell.textField()->text(), QStringLiteral("Food"));
    // The value does not replace the caption, as the base's caption setter would.
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Category:"));
    QCOMPARE(cell.title(), QStringLiteral("Category"));
    // The field only displays the chosen value; it must not accept typing.
    QVERIFY(!cell.textField()->isUserInteractionEnabled());
    QCOMPARE(cell.textLabel()->font(), UIConfiguration::systemFontMax());

    // A row of a plain style has no image and clear buttons. The two setters must then do nothing
    // harmful, and the image stays null.
    UIImageTitleTableViewCell plain(UIBaseTableViewCell::CellStyle::Default,
                                    QStringLiteral("plain"));
    QVERIFY(!plain.imageButton());
    QVERIFY(!plain.clearButton());
    plain.setImageValue(icon());
    plain.setClearButtonHidden(false);
    QVERIFY(plain.imageValue().isNull());
}

void TstListCells::imageTitleFieldMovesPastIconOnly_data()
{
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<bool>("clearShown");
    QTest::newRow("no icon") << false << false;
    QTest::newRow("no icon, clear button") << false << true;
    QTest::newRow("icon") << true << false;
    QTest::newRow("icon, clear button") << true << true;
}

void TstListCells::imageTitleFieldMovesPastIconOnly()
{
    QFETCH(bool, withIcon);
    QFETCH(bool, clearShown);

    UIImageTitleTableViewCell cell(QStringLiteral("picker"));
    cell.resize(320, 44);
    cell.show();
    cell.setTitle(QStringLiteral("Account"));
    cell.setTextString(QStringLiteral("Wallet"));
    // Taken before an icon is set, as the place to which the field is held in the cases without
    // one.
    const QRect basePlacement = cell.textField()->geometry();

    if (withIcon)
        cell.setImageValue(icon());
    cell.setClearButtonHidden(!clearShown);

    const double w = cell.contentView()->width();
    const double h = cell.contentView()->height();
    // The label may be wider than its words, so the icon is placed after the measured text and not
    // after the label's right edge.
    const double captionEnd = cell.textLabel()->frame().x() + cell.textLabel()->textWidth();
    // The icon is a square 10 less than the row's height, 5 from the top: 34 x 34 in a row of 44.
    QCOMPARE(cell.imageButton()->geometry(), QRectF(captionEnd, 5, h - 10, h - 10).toRect());
    QCOMPARE(cell.clearButton()->geometry(), QRectF(w - h, 0, h, h).toRect());
    // Without an icon the field stays where it was, even when the clear button is shown.
    if (!withIcon) {
        QCOMPARE(cell.textField()->geometry(), basePlacement);
        return;
    }
    // With the caption ending at 80 in a 320 x 44 content, the field starts at 80 + 34 + 5 = 119.
    // It is 201 wide, or 157 when the clear button takes its 44.
    const double x = captionEnd + (h - 10) + 5;
    const double fieldWidth = w - x - (clearShown ? h : 0);
    QCOMPARE(cell.textField()->geometry(), QRectF(x, 0, fieldWidth, h).toRect());
}

// Picks a segment with no delegate, with a live one and after that one is destroyed. The control
// changes each time, but only the live delegate hears of it.
void TstListCells::segmentedPicksReachOnlyALiveDelegate()
{
    UISegmentedControlCell cell(UIBaseTableViewCell::CellStyle::Default,
                                QStringLiteral("segments"));
    cell.resize(400, 65);
    cell.show();
    UICustomSegmentedControl* control = cell.segmentedControl();
    control->setItems(QStringList{QStringLiteral("CSV"), QStringLiteral("QIF")});
    control->setSelectedIndex(0);

    // No delegate: the pick is the control's alone.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->touchRect(1).center().toPoint());
    QCOMPARE(control->selectedIndex(), 1);

    auto delegate = std::make_unique<RecordingSegmentDelegate>();
    cell.setDelegate(delegate.get());
    // The touch rectangle comes from the control itself, so the click hits the segment however the
    // control divides its width.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->touchRect(0).center().toPoint());
    QCOMPARE(delegate->picks.size(), 1);
    QCOMPARE(delegate->picks.at(0).first, &cell);
    QCOMPARE(delegate->picks.at(0).second, 0);
    QCOMPARE(control->selectedIndex(), 0);

    // A screen that went away is not called.
    delegate.reset();
    // The row must notice that its delegate is gone and answer null, or the next click would call
    // a destroyed object.
    QVERIFY(!cell.delegate());
    QTest::mouseClick(control, Qt::LeftButton, {}, control->touchRect(1).center().toPoint());
    QCOMPARE(control->selectedIndex(), 1);
}

void TstListCells::segmentedControlSitsCentredUnderCaption()
{
    UISegmentedControlCell cell(UIBaseTableViewCell::CellStyle::Default,
                                QStringLiteral("segments"));
    cell.textLabel()->setText(QStringLiteral("Export type"));
    cell.resize(400, 65);
    cell.show();
    // 40 are left free on either side of 400, and 35 + 30 ends exactly at the row's height of 65.
    QCOMPARE(cell.segmentedControl()->geometry(), QRect(40, 35, 320, 30));
    QCOMPARE(cell.textLabel()->y(), 5);
    QCOMPARE(cell.textLabel()->height(), 25);
    QVERIFY(cell.textLabel()->alignment() & Qt::AlignHCenter);

    // A control handed in takes the old one's place and answers to the row.
    auto* replacement = new UICustomSegmentedControl;
    // The QPointer shows whether the old control was deleted. No events run between the call and
    // the check, so the row has to delete it at once.
    QPointer<UICustomSegmentedControl> old = cell.segmentedControl();
    cell.setSegmentedControl(replacement);
    QVERIFY(old.isNull());
    // The cell has several base classes, so it is cast to the delegate type for the two pointers
    // to be compared as the same type.
    QCOMPARE(replacement->delegate(), static_cast<UICustomSegmentedControlDelegate*>(&cell));
    QCOMPARE(replacement->geometry(), QRect(40, 35, 320, 30));
}

void TstListCells::checkButtonRowPlacesBoxOnEitherSide_data()
{
    QTest::addColumn<bool>("onLeft");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("caption");
    // A 320 x 44 row's text label starts as (10, 0, 300, 44).
    QTest::newRow("right") << false << QRect(275, 2, 40, 40) << QRect(10, 0, 250, 44);
    // The box ends at 2 + 40 = 42, which is where the caption begins. In the case above the box
    // leaves 5 free at the right: 320 - 40 - 5 = 275.
    QTest::newRow("left") << true << QRect(2, 2, 40, 40) << QRect(42, 0, 280, 44);
}

void TstListCells::checkButtonRowPlacesBoxOnEitherSide()
{
    QFETCH(bool, onLeft);
    QFETCH(QRect, box);
    QFETCH(QRect, caption);

    UICheckButtonTableViewCell cell(QStringLiteral("check"));
    cell.resize(320, 44);
    cell.show();
    cell.setCheckButtonOnLeft(onLeft);
    QCOMPARE(cell.customSwitch()->geometry(), box);
    QCOMPARE(cell.textLabel()->geometry(), caption);

    // State is checked in both directions: setting the row ticks the box, and clicking the box
    // changes what the row reports.
    QVERIFY(!cell.isOn());
    cell.setOn(true);
    QVERIFY(cell.customSwitch()->isChecked());
    cell.customSwitch()->click();
    QVERIFY(!cell.isOn());
}

void TstListCells::settingRowShowsEntryOrNone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("clearShown");
    QTest::addColumn<int>("labelWidth");

    QTest::newRow("payee") << "payee" << QStringLiteral("Grocer") << true << 165;
    QTest::newRow("subcategory shows its full name")
        << "category" << QStringLiteral("Home: Food") << true << 165;
    // Without a clear button the label is 20 wider, 185 against 165.
    QTest::newRow("none") << "none" << Strings::text("EmptyTitle") << false << 185;
}

void TstListCells::settingRowShowsEntryOrNone()
{
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    QFETCH(bool, clearShown);
    QFETCH(int, labelWidth);

    // The row takes its entries by their common base, and stays null for the kind "none".
    std::shared_ptr<BaseSyncObject> entry;
    if (kind == QLatin1String("payee")) {
        auto payee = std::make_shared<Payee>();
        payee->setName(QStringLiteral("Grocer"));
        entry = payee;
    } else if (kind == QLatin1String("category")) {
        auto parent = std::make_shared<Categories>();
        parent->setName(QStringLiteral("Home"));
        auto child = std::make_shared<Categories>();
        child->setName(QStringLiteral("Food"));
        // The expected text joins both names, parent first, so the row must show the full name and
        // not just "Food".
        child->setParentCategory(parent);
        entry = child;
    }

    UISettingCell cell(QStringLiteral("setting"));
    cell.setText(QStringLiteral("Payee"));
    // A row that showed an entry before must lose or keep its clear button as the new one says.
    cell.setObject(clearShown ? nullptr : std::make_shared<Payee>());
    cell.setObject(entry);
    QCOMPARE(cell.itemLabel()->text(), shown);
    // The row before held the opposite, an entry or nothing, so this proves that the button is
    // switched and not merely left as it was.
    QCOMPARE(!cell.clearButton()->isHidden(), clearShown);
    QCOMPARE(cell.itemLabel()->geometry(), QRect(105, 10, labelWidth, 20));
}

// Checks the plate in its three states: at rest, while the mouse is held, and while the row is
// selected. Pressed and selected share one picture.
void TstListCells::addRowPlateRestsOnSelectedPictureAndSwapsWhilePressed()
{
    BalanceAddCellView cell(QStringLiteral("add"));
    cell.resize(320, 44);
    cell.show();
    UIImageView* plate = cell.addCellBackgroundImageView();
    const QString resting = QString::fromLatin1(BalanceAddCellView::kRestingPlate);
    const QString pressed = QString::fromLatin1(BalanceAddCellView::kPressedPlate);
    // The literals fix the assignment: the picture with "selected" in its name is the resting one,
    // and swapping the constants would fail here.
    QCOMPARE(resting, QStringLiteral("IPad_budzhet_cell_selected"));
    QCOMPARE(pressed, QStringLiteral("IPad_budzhet_cell"));
    QCOMPARE(plate->imageName(), resting);

    // A point on the caption is clear of the add button, which ends at 35, so the press is one on
    // the row itself.
    const QPoint onCaption = cell.captionLabel()->geometry().center();
    QTest::mousePress(&cell, Qt::LeftButton, {}, onCaption);
    QCOMPARE(plate->imageName(), pressed);
    QTest::mouseRelease(&cell, Qt::LeftButton, {}, onCaption);
    QCOMPARE(plate->imageName(), resting);

    cell.setSelected(true);
    QCOMPARE(plate->imageName(), pressed);
    cell.setSelected(false);
    QCOMPARE(plate->imageName(), resting);

    QCOMPARE(cell.captionLabel()->text(), Strings::text("AddButtonTitle"));
    // The button has a click of its own, heard on the button and not on the row.
    QSignalSpy adds(cell.addButton(), &QAbstractButton::clicked);
    QCOMPARE(cell.addButton()->geometry(), QRect(5, 5, 30, 30));
    QTest::mouseClick(cell.addButton(), Qt::LeftButton);
    QCOMPARE(adds.count(), 1);
}

void TstListCells::addRowPlateFollowsWidthCaptionKeepsIt()
{
    BalanceAddCellView cell(QStringLiteral("add"));
    cell.resize(320, 44);
    cell.show();
    // The plate starts at 45 and is 48 narrower and 11 lower than the row: 320 - 48 = 272 and 44 -
    // 11 = 33.
    QCOMPARE(cell.addCellBackgroundImageView()->geometry(), QRect(45, 5, 272, 33));
    // The caption was sized once, from the row it was made in.
    QCOMPARE(cell.captionLabel()->geometry(), QRect(45, 2, 250, 33));

    cell.resize(500, 50);
    // The same margins at the new size: 500 - 48 = 452 and 50 - 11 = 39. The caption and the
    // button below stay put.
    QCOMPARE(cell.addCellBackgroundImageView()->geometry(), QRect(45, 5, 452, 39));
    QCOMPARE(cell.captionLabel()->geometry(), QRect(45, 2, 250, 33));
    QCOMPARE(cell.addButton()->geometry(), QRect(5, 5, 30, 30));
}

void TstListCells::actionSheetKeepsAtMostTwoFurtherButtons_data()
{
    QTest::addColumn<QString>("destructive");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("firstOther");
    QTest::addColumn<int>("cancel");

    const QString cancel = QStringLiteral("Cancel");
    // "Share" is dropped, as a third further title. Cancel follows the kept ones and so has index
    // 2.
    QTest::newRow("three further titles show two")
        << QString() << QStringList{"Mail", "Print", "Share"}
        << QStringList{"Mail", "Print", cancel} << 0 << 2;
    QTest::newRow("one further title shows one")
        << QString() << QStringList{"Mail"} << QStringList{"Mail", cancel} << 0 << 1;
    // -1 stands for no further button, and Cancel moves up to index 0.
    QTest::newRow("none") << QString() << QStringList{} << QStringList{cancel} << -1 << 0;
    // The destructive button is not counted among the two, so four are shown and the others start
    // at index 1.
    QTest::newRow("destructive comes first")
        << QStringLiteral("Delete") << QStringList{"Mail", "Print", "Share"}
        << QStringList{"Delete", "Mail", "Print", cancel} << 1 << 3;
}

// Compares the list of titles with the three index getters, which must stay in step with it, and
// then with what the menu really holds.
void TstListCells::actionSheetKeepsAtMostTwoFurtherButtons()
{
    QFETCH(QString, destructive);
    QFETCH(QStringList, others);
    QFETCH(QStringList, buttons);
    QFETCH(int, firstOther);
    QFETCH(int, cancel);

    CustomActionSheet sheet(QStringLiteral("Export"), QStringLiteral("Cancel"), destructive,
                            others);
    QCOMPARE(sheet.buttonTitles(), buttons);
    QCOMPARE(sheet.firstOtherButtonIndex(), firstOther);
    QCOMPARE(sheet.cancelButtonIndex(), cancel);
    QCOMPARE(sheet.destructiveButtonIndex(), destructive.isEmpty() ? -1 : 0);
    // What the menu lists: the band and the buttons, nothing more.
    int listed = 0;
    // Separators and widget actions are skipped, because the sheet's headings and controls are not
    // buttons; what remains must match the titles in number.
    for (const QAction* action : sheet.actions()) {
        if (!action->isSeparator() && !qobject_cast<const QWidgetAction*>(action))
            ++listed;
    }
    QCOMPARE(listed, buttons.size());
}

// The first sheet is dismissed twice and may answer only for the first call. The second is closed
// without a choice and must answer with its Cancel index.
void TstListCells::actionSheetAnswersOnceAndClosingIsCancel()
{
    QWidget host;
    host.resize(400, 300);
    host.show();

    CustomActionSheet chosen(QStringLiteral("Export"), QStringLiteral("Cancel"), QString(),
                             QStringList{"Mail", "Print"});
    QSignalSpy chosenAnswers(&chosen, &CustomActionSheet::didDismissWithButtonIndex);
    chosen.showInView(&host);
    QVERIFY(QTest::qWaitForWindowExposed(&chosen));
    chosen.dismissWithClickedButtonIndex(1);
    chosen.dismissWithClickedButtonIndex(0);
    // Gives a second answer, if one were queued, time to arrive before the count is taken.
    QTest::qWait(20);
    QCOMPARE(chosenAnswers.count(), 1);
    QCOMPARE(chosenAnswers.at(0).at(0).toInt(), 1);

    CustomActionSheet closed(QStringLiteral("Export"), QStringLiteral("Cancel"), QString(),
                             QStringList{"Mail"});
    QSignalSpy closedAnswers(&closed, &CustomActionSheet::didDismissWithButtonIndex);
    closed.showInView(&host);
    QVERIFY(QTest::qWaitForWindowExposed(&closed));
    // This sheet has just Mail at 0 and Cancel at 1. An index beyond them must be ignored and
    // leave the sheet open.
    closed.dismissWithClickedButtonIndex(7);
    QVERIFY(closed.isVisible());
    closed.close();
    // The answer may arrive only after close() has returned, so the test keeps handling events
    // until it does.
    QTRY_COMPARE_WITH_TIMEOUT(closedAnswers.count(), 1, 60000);
    QCOMPARE(closedAnswers.at(0).at(0).toInt(), closed.cancelButtonIndex());
}

void TstListCells::actionSheetReadsTheChosenDateFormat()
{
    CustomActionSheet sheet(QStringLiteral("Export"), QStringLiteral("Cancel"), QString(),
                            QStringList{"Mail"});
    QCOMPARE(sheet.titleLabel()->text(), Strings::text("QIFDateFormatType"));
    QCOMPARE(sheet.sheetTitleLabel()->text(), QStringLiteral("Export"));
    UICustomSegmentedControl* control = sheet.segmentedControl();
    QCOMPARE(control->items().size(), 2);
    QCOMPARE(control->items().at(0).title, Strings::text("QuickenDateFormatTypeLite"));
    QCOMPARE(control->items().at(1).title, Strings::text("RegionalSettingsDateFormatTypeLite"));
    // The first format is chosen from the start, so a sheet nobody touches still has a valid
    // index.
    QCOMPARE(sheet.selectedIndex(), 0);

    // The sheet is not shown in this test, so the control gets a size by hand; its touch
    // rectangles and the click depend on one.
    control->resize(300, 37);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->touchRect(1).center().toPoint());
    QCOMPARE(sheet.selectedIndex(), 1);
}

QTEST_MAIN(TstListCells)
#include "tst_listcells.moc"
