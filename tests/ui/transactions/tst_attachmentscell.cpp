/*
 * Exercises the attachments row and the attachment menu as widgets, with real mouse clicks on
 * their buttons. A Recorder stands in as delegate for both and keeps what they report, so a test
 * clicks and then compares the recorded lists. Thumbnails are told apart by colour, because each
 * test preview is filled with a colour worked out from its index. The checks for available sources
 * are static and outlive a test, so they are put back after each run.
 */
#include "model/ImageAttachment.h"
#include "support/Screenshots.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIDeleteButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/AttachmentMenu.h"
#include "ui/transactions/AttachmentMenuDelegate.h"
#include "ui/transactions/AttachmentSources.h"
#include "ui/transactions/AttachmentsCell.h"
#include "ui/transactions/AttachmentsCellDelegate.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// Remembers what the row and the menu report.
class Recorder : public QObject, public AttachmentsCellDelegate, public AttachmentMenuDelegate
{
public:
    // Reports are appended in the order they arrive, so a comparison with a list checks the
    // values, their order and their number at once.
    QList<int> itemClicks;
    QList<int> deleteClicks;
    QList<int> menuClicks;

    void attachmentsCellItemClicked(AttachmentsCell* /*cell*/, int index) override
    {
        itemClicks.append(index);
    }
    void attachmentsCellDeleteItemClicked(AttachmentsCell* /*cell*/, int index) override
    {
        deleteClicks.append(index);
    }
    void attachmentMenuItemClicked(AttachmentMenu* /*menu*/, int tag) override
    {
        menuClicks.append(tag);
    }
};

// Each preview is one flat colour, so a thumbnail tells which attachment it shows.
QRgb colorOf(int index)
{
    // The hue moves on 37 degrees per index and wraps at 360: index 2 gives 74, index 10 gives 370
    // % 360 = 10. As 37 and 360 share no factor, hues repeat only after 360 indexes.
    return QColor::fromHsv((index * 37) % 360, 200, 220).rgb();
}

// The colours run from firstColor upwards, so two lists with different starts can be told apart. A
// count of 0 gives an empty list.
BaseModelObject::AttachmentList pictures(int count, int firstColor = 0)
{
    BaseModelObject::AttachmentList list;
    for (int index = 0; index < count; ++index) {
        // The preview has the same 65 by 65 size that the grid test expects of a thumbnail's
        // frame.
        QImage preview(65, 65, QImage::Format_ARGB32);
        preview.fill(colorOf(firstColor + index));
        auto attachment = std::make_shared<ImageAttachment>();
        attachment->setPicture(preview);
        list.append(attachment);
    }
    return list;
}

// One pixel is enough because the previews are flat. The image must be larger than 30 pixels each
// way for that point to exist.
QRgb thumbnailColor(const UIImageButton* button)
{
    return button->image().toImage().pixel(30, 30);
}

// The thumbnails and badges actually in the row once deferred deletions have run.
QList<UIImageButton*> thumbnailsInRow(const AttachmentsCell& cell)
{
    // Nothing returns to the event loop here, so buttons handed to deleteLater would still count
    // as children. Sending the deferred deletes by hand removes them before the search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return cell.contentView()->findChildren<UIImageButton*>(Qt::FindDirectChildrenOnly);
}

} // namespace

class AttachmentsCellTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() round each data row, so clicks recorded in one row cannot
    // leak into the next.
    void init();
    void cleanup();

    void gridPlacesThumbnailsFiveToARow_data();
    void gridPlacesThumbnailsFiveToARow();
    void settingItemsAgainLeavesNoOldThumbnail_data();
    void settingItemsAgainLeavesNoOldThumbnail();
    void thumbnailTapReportsItsIndex();
    void deleteSheetReportsOnlyAConfirmedDelete_data();
    void deleteSheetReportsOnlyAConfirmedDelete();
    void changingItemsClosesAnOpenSheetWithoutReport();
    void badgeWithoutDelegateAsksNothing();

    void menuOffersOnlyTheSourcesTheMachineHas_data();
    void menuOffersOnlyTheSourcesTheMachineHas();
    void menuPicturesAreBundled();

private:
    std::unique_ptr<AttachmentsCell> shownCell(const BaseModelObject::AttachmentList& items);

    // Cells and menus get this as a plain pointer. They are locals of the test functions, so they
    // are gone before cleanup() resets the recorder.
    std::unique_ptr<Recorder> m_recorder;
};

void AttachmentsCellTest::init()
{
    m_recorder = std::make_unique<Recorder>();
}

void AttachmentsCellTest::cleanup()
{
    // Null takes out the lambdas the menu test installed. Qt Test calls cleanup() after a failed
    // test too, so a failure does not leave them behind for the tests that follow.
    AttachmentSources::setPictureSourceCheck(nullptr);
    AttachmentSources::setAudioInputCheck(nullptr);
    m_recorder.reset();
}

// Gives a row on screen with the recorder as its delegate, or null when the window is not exposed
// in time. Callers must check the result first; QVERIFY cannot be used in here because it returns
// without a value.
std::unique_ptr<AttachmentsCell>
AttachmentsCellTest::shownCell(const BaseModelObject::AttachmentList& items)
{
    auto cell = std::make_unique<AttachmentsCell>(QStringLiteral("attachments"));
    cell->setDelegate(m_recorder.get());
    cell->setItems(items);
    // The height follows from the number of items, so it can be read only after setItems(). A
    // width of 400 holds the five columns, whose last one ends at 300 + 65 = 365.
    cell->resize(400, int(cell->cellHeight()));
    cell->show();
    if (!QTest::qWaitForWindowExposed(cell.get()))
        return nullptr;
    return cell;
}

// Thumbnails of 65 stand 8 apart, so columns and rows repeat every 73. The height is 8 + 73 per
// row: 6 items need two rows, 8 + 146 = 154. Index 6 is the second column of the second row, at 8
// + 73 = 81 both ways. A probe of -1 means there is no thumbnail to measure.
void AttachmentsCellTest::gridPlacesThumbnailsFiveToARow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("probe");
    QTest::addColumn<QRect>("frame");

    QTest::newRow("empty row") << 0 << 8.0 << -1 << QRect();
    QTest::newRow("one full row") << 5 << 81.0 << 4 << QRect(300, 8, 65, 65);
    QTest::newRow("sixth wraps") << 6 << 154.0 << 5 << QRect(8, 81, 65, 65);
    QTest::newRow("eleven in three rows") << 11 << 227.0 << 6 << QRect(81, 81, 65, 65);
}

void AttachmentsCellTest::gridPlacesThumbnailsFiveToARow()
{
    QFETCH(int, count);
    QFETCH(double, height);
    QFETCH(int, probe);
    QFETCH(QRect, frame);

    // The row is never shown, so the frames have to be right after setItems() alone, without a
    // layout pass from showing it.
    AttachmentsCell cell;
    cell.setItems(pictures(count));

    QCOMPARE(cell.cellHeight(), height);
    QCOMPARE(cell.buttons().size(), count);
    for (int index = 0; index < count; ++index) {
        const UIImageButton* button = cell.buttons().at(index);
        // Place in the list, tag and colour must agree for thumbnail and badge alike, or a click
        // would name another attachment than the one seen.
        QCOMPARE(button->tag(), index);
        QCOMPARE(button->parentWidget(), cell.contentView());
        QCOMPARE(thumbnailColor(button), colorOf(index));
        QVERIFY(button->resizeImage());
        QVERIFY(!button->isDeleteButtonHidden());
        QCOMPARE(button->deleteButton()->tag(), index);
    }
    if (probe >= 0)
        QCOMPARE(cell.buttons().at(probe)->geometry(), frame);
}

void AttachmentsCellTest::settingItemsAgainLeavesNoOldThumbnail_data()
{
    QTest::addColumn<bool>("sameList");
    QTest::addColumn<int>("secondCount");

    // This row reuses the first list itself, so its count has to equal the 7 pictures made there.
    QTest::newRow("same list again") << true << 7;
    QTest::newRow("shorter list") << false << 2;
    QTest::newRow("empty list") << false << 0;
}

void AttachmentsCellTest::settingItemsAgainLeavesNoOldThumbnail()
{
    QFETCH(bool, sameList);
    QFETCH(int, secondCount);

    const auto first = pictures(7);
    const auto second = sameList ? first : pictures(secondCount, 20);
    // The first list uses colours 0 to 6 and a different second one starts at 20. Their hues are
    // 0, 37, 74 and so on against 20, 57, so a thumbnail left over from the first list cannot pass
    // for a new one.
    const int secondColor = sameList ? 0 : 20;
    auto cell = shownCell(first);
    QVERIFY(cell);
    // Only these addresses are compared later. The buttons may be deleted by then, so they must
    // not be dereferenced.
    const QList<UIImageButton*> oldButtons = cell->buttons();

    cell->setItems(second);

    for (UIImageButton* button : oldButtons)
        QVERIFY(!cell->buttons().contains(button));
    const QList<UIImageButton*> inRow = thumbnailsInRow(*cell);
    QCOMPARE(inRow.size(), secondCount);
    // This search goes through all levels, unlike the one for thumbnails, so it also finds badges
    // that sit inside a thumbnail. One left behind anywhere would raise the count.
    QCOMPARE(cell->contentView()->findChildren<UIDeleteButton*>().size(), secondCount);
    for (int index = 0; index < secondCount; ++index) {
        QVERIFY(inRow.contains(cell->buttons().at(index)));
        QCOMPARE(thumbnailColor(cell->buttons().at(index)), colorOf(secondColor + index));
    }
}

void AttachmentsCellTest::thumbnailTapReportsItsIndex()
{
    auto cell = shownCell(pictures(7));
    QVERIFY(cell);

    // The higher index is tapped first, so the result {6, 2} shows that the index is reported and
    // not a running count. The point (40, 40) lies within the 65 pixel thumbnail but off the
    // badge.
    QTest::mouseClick(cell->buttons().at(6), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseClick(cell->buttons().at(2), Qt::LeftButton, {}, QPoint(40, 40));

    test::saveScreenshot(cell.get(), QStringLiteral("attachmentscell"));
    QCOMPARE(m_recorder->itemClicks, QList<int>({6, 2}));
    QVERIFY(m_recorder->deleteClicks.isEmpty());
    QVERIFY(!cell->deleteSheet());
}

void AttachmentsCellTest::deleteSheetReportsOnlyAConfirmedDelete_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("reported");

    // Only the first answer may reach the delegate, with the index of the badge clicked in the
    // test. The other two must leave the record empty.
    QTest::newRow("delete confirmed") << QStringLiteral("delete") << QList<int>{3};
    QTest::newRow("cancel button") << QStringLiteral("cancel") << QList<int>{};
    QTest::newRow("closed without a choice") << QStringLiteral("close") << QList<int>{};
}

void AttachmentsCellTest::deleteSheetReportsOnlyAConfirmedDelete()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, reported);

    auto cell = shownCell(pictures(6));
    QVERIFY(cell);
    UIDeleteButton* badge = cell->buttons().at(3)->deleteButton();
    QTest::mouseClick(badge, Qt::LeftButton, {}, badge->rect().center());

    // The sheet may appear only after the click has returned, so the test polls for it. The 60
    // seconds are an upper limit; polling ends as soon as the sheet is there.
    QTRY_VERIFY_WITH_TIMEOUT(cell->deleteSheet(), 60000);
    QMenu* sheet = cell->deleteSheet();
    QVERIFY(m_recorder->deleteClicks.isEmpty());
    // Separators are actions too. They are left out so that positions in this list match the row's
    // button index constants.
    const QList<QAction*> buttons = [&] {
        QList<QAction*> found;
        for (QAction* action : sheet->actions()) {
            if (!action->isSeparator())
                found.append(action);
        }
        return found;
    }();
    QCOMPARE(buttons.size(), 2);
    if (answer == QLatin1String("delete"))
        buttons.at(AttachmentsCell::kDeleteButtonIndex)->trigger();
    else if (answer == QLatin1String("cancel"))
        buttons.at(AttachmentsCell::kCancelButtonIndex)->trigger();
    else
        sheet->close();

    // No events are processed between the answer and this check, so the report has to arrive while
    // the answer is being handled.
    QCOMPARE(m_recorder->deleteClicks, reported);
    QVERIFY(m_recorder->itemClicks.isEmpty());
    // The row deletes nothing itself; the editor sets the list again.
    QCOMPARE(cell->items().size(), 6);
    QCOMPARE(cell->buttons().size(), 6);
}

void AttachmentsCellTest::changingItemsClosesAnOpenSheetWithoutReport()
{
    auto cell = shownCell(pictures(6));
    QVERIFY(cell);
    // Index 5 exists among six pictures but not among the two set later, so the open question
    // loses its subject.
    UIDeleteButton* badge = cell->buttons().at(5)->deleteButton();
    QTest::mouseClick(badge, Qt::LeftButton, {}, badge->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(cell->deleteSheet(), 60000);

    cell->setItems(pictures(2));

    QVERIFY(!cell->deleteSheet());
    // A late answer for the sixth thumbnail names nothing in a list of two.
    cell->actionSheetClickedButtonAtIndex(5, AttachmentsCell::kDeleteButtonIndex);
    QVERIFY(m_recorder->deleteClicks.isEmpty());
}

void AttachmentsCellTest::badgeWithoutDelegateAsksNothing()
{
    auto cell = shownCell(pictures(2));
    QVERIFY(cell);
    // Without a delegate nobody could act on the answer, so a click on the badge must not open the
    // sheet.
    cell->setDelegate(nullptr);
    UIDeleteButton* badge = cell->buttons().at(1)->deleteButton();

    QTest::mouseClick(badge, Qt::LeftButton, {}, badge->rect().center());
    QVERIFY(!cell->deleteSheet());
}

// The width of 150 is shared equally among the items offered: one gets 150, two get 75 each, three
// get 50 each. The text item has no check and is in every row; the order is picture, audio, text.
void AttachmentsCellTest::menuOffersOnlyTheSourcesTheMachineHas_data()
{
    QTest::addColumn<bool>("pictureSource");
    QTest::addColumn<bool>("audioInput");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<QList<QRect>>("frames");

    QTest::newRow("no pictures, no microphone")
        << false << false << QList<int>{AttachmentMenu::kTextTag}
        << QList<QRect>{QRect(0, 0, 150, 50)};
    QTest::newRow("pictures, no microphone")
        << true << false << QList<int>{AttachmentMenu::kPictureTag, AttachmentMenu::kTextTag}
        << QList<QRect>{QRect(0, 0, 75, 50), QRect(75, 0, 75, 50)};
    QTest::newRow("all three") << true << true
                               << QList<int>{AttachmentMenu::kPictureTag, AttachmentMenu::kAudioTag,
                                             AttachmentMenu::kTextTag}
                               << QList<QRect>{QRect(0, 0, 50, 50), QRect(50, 0, 50, 50),
                                               QRect(100, 0, 50, 50)};
}

void AttachmentsCellTest::menuOffersOnlyTheSourcesTheMachineHas()
{
    QFETCH(bool, pictureSource);
    QFETCH(bool, audioInput);
    QFETCH(QList<int>, tags);
    QFETCH(QList<QRect>, frames);

    // Both checks are in place before the menu is built. They capture by value because they stay
    // installed until cleanup(), after this function's locals are gone.
    AttachmentSources::setPictureSourceCheck([pictureSource] { return pictureSource; });
    AttachmentSources::setAudioInputCheck([audioInput] { return audioInput; });
    AttachmentMenu menu(QRectF(0, 0, 150, 50));
    menu.setDelegate(m_recorder.get());
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // The two flags add up to 0, 1 or 2, which gives each data row its own picture name.
    test::saveScreenshot(&menu,
                         QStringLiteral("attachmentmenu-%1").arg(pictureSource + audioInput));
    QCOMPARE(menu.itemTags(), tags);
    // A mismatch ends the test here, so the loop below cannot index past the menu's items.
    QCOMPARE(menu.items().size(), frames.size());
    QCOMPARE(menu.backgroundView()->geometry(), QRect(0, 0, 150, 50));
    for (int k = 0; k < frames.size(); ++k) {
        QCOMPARE(menu.items().at(k)->geometry(), frames.at(k));
        // The point fits even the narrowest item of 50 by 50. Items are clicked from left to
        // right, so the recorded tags must come out in the order of the expected ones.
        QTest::mouseClick(menu.items().at(k), Qt::LeftButton, {}, QPoint(10, 25));
    }
    QCOMPARE(m_recorder->menuClicks, tags);
}

void AttachmentsCellTest::menuPicturesAreBundled()
{
    // The name is passed on as the failure message, so a missing picture can be told from the
    // output.
    for (const char* name :
         {"transactions_elements_photo.png", "transactions_elements_audio.png",
          "transactions_elements_text.png", "transactions_elements_podkladka.png"})
        QVERIFY2(KitImages::hasImage(QLatin1String(name)), name);
}

QTEST_MAIN(AttachmentsCellTest)
#include "tst_attachmentscell.moc"
