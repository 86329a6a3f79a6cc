/*
 * Checks the account list's section header and account row as real widgets, comparing their texts,
 * colours, frames and button visibility with worked values. Before a test, init opens a temporary
 * profile and installs fake services, and cleanup takes them down in reverse order. The fake
 * services point at a status logic that merely collects requests, so a test decides when, and for
 * which account, a status answer arrives. Expected texts are built with the same caption lookup
 * and rounding helpers the program has, so the tests pin which value is shown and not how a number
 * is spelled. Painting is checked by rendering the header into an image and looking for pixels
 * that differ along a row.
 */
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/ProfileServices.h"
#include "support/FakeProfileServices.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace dorvask;

namespace {

// Keeps every status request so that a test answers it when it likes, as the logic's queue would.
class DeferredStatusLogic : public BalanceStatusLogic
{
public:
    // A status question that is still open. The key is what a test names to pick the request to
    // answer, which lets it answer in another order than the one asked.
    struct Request
    {
        QString accountKey;
        std::function<void(qint32)> answer;
    };
    QList<Request> requests;

    // Stores the completion instead of calling it, so it runs later and synchronously inside
    // answer(). The middle argument plays no part here.
    void calcStatus(const std::shared_ptr<Balance>& balance, qint32,
                    std::function<void(qint32)> complition) override
    {
        requests.append({balance->primaryKey(), std::move(complition)});
    }
    // Answers the oldest open request for that account; false when there is none.
    bool answer(const QString& accountKey, qint32 bits)
    {
        for (qsizetype i = 0; i < requests.size(); ++i) {
            if (requests[i].accountKey == accountKey) {
                // Taken out of the list before the call: the completion may lead to a new
                // calcStatus, which appends to the same list, and neither the index nor a
                // reference into the list may be in use by then.
                const Request request = requests.takeAt(i);
                request.answer(bits);
                return true;
            }
        }
        return false;
    }
};

// An account that lives in memory alone, with the cleared sum equal to the sum, so both lines of a
// row are expected to show the same figure. The calculated flag stays at its default, and the
// tests that expect an amount rely on that default meaning a known sum.
std::shared_ptr<Balance> account(qint32 kind, double sum,
                                 const QString& name = QStringLiteral("Acc"))
{
    auto balance = std::make_shared<Balance>();
    balance->setName(name);
    balance->setBalanceType(kind);
    balance->setSum(sum);
    balance->setClearedSum(sum);
    return balance;
}

// Expected amounts take the rounding helper's own format. The dollar sign has to match the default
// currency of the test profile.
QString amount(double value)
{
    return RoundingMethods::bankingRoundingString(value, QStringLiteral("$"));
}

// The caption is looked up by key, so the expectation holds for whatever text the key gives. The
// two-argument arg() fills both places in one pass, so a percent sign in a caption is not mistaken
// for a place marker.
QString line(const char* captionKey, double value)
{
    return QStringLiteral("%1: %2").arg(Strings::text(captionKey), amount(value));
}

// One row of the account list: 320 wide, 67 high.
std::unique_ptr<BalanceTableViewCell> listCell()
{
    auto cell = std::make_unique<BalanceTableViewCell>(QStringLiteral("BalanceCell"));
    cell->resize(320, 67);
    // Shown, so that every later resize lays the row out as a table would.
    cell->show();
    return cell;
}

// Whether any pixel row of the area holds more than one colour, that is, whether text was drawn
// over the band, whose colours change only from top to bottom.
bool hasInk(const QImage& image, const QRect& area)
{
    // QRect::bottom() and right() name the last pixel inside the area, hence the inclusive bounds.
    // The area must lie within the image, as pixel() has nothing to read outside it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The reference colour is taken anew for each pixel row. One reference for the whole area
        // would count the band's own top to bottom shading as text.
        const QRgb first = image.pixel(area.left(), y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// Paints the widget and its children into an image that keeps alpha, so a test can tell a painted
// pixel (alpha 255) from one left alone (alpha 0).
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the alpha checks would read chance
    // values.
    image.fill(Qt::transparent);
    // DrawChildren is passed without DrawWindowBackground, so the palette's window colour is not
    // laid under the picture and cannot hide that the header drew no background.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// QtTest calls init before and cleanup after each test function, and for data-driven ones around
// each data row, so no row sees the accounts or requests of the row before.
class BalanceCellsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Section header.
    void headerTotalReadsDashUntilComplete_data();
    void headerTotalReadsDashUntilComplete();
    void headerBandFollowsChoiceThenTopHeader_data();
    void headerBandFollowsChoiceThenTopHeader();
    void headerDrawsOnlyWhatItsFlagsAllow();
    void headerKeepsItsButtonsWhenStretched();
    void headerActionButtonIsReplacedAndPlacedTopRight();

    // Account row.
    void rowFillsNameAndAmountLines();
    void sumLineShowsAvailableCreditOnlyForCreditCards_data();
    void sumLineShowsAvailableCreditOnlyForCreditCards();
    void negativeAmountsAreRedExceptForCreditCards_data();
    void negativeAmountsAreRedExceptForCreditCards();
    void uncomputedSumsReadDashInBlackOnEveryLine();
    void statusBitsChooseTheButton_data();
    void statusBitsChooseTheButton();
    void lateStatusAnswerReachesOnlyTheAccountItWasAskedFor();
    void statusAnswerAfterTheRowIsGoneIsDropped();
    void statusButtonTapReachesTheTargetWhileItLives();
    void deletedAccountIsVeiledAndEmptyRowClearsTheVeil();
    void selectedRowShowsThePlainTileAndHeightsFollowTheStyle();
    void linesStackByRowKind_data();
    void linesStackByRowKind();
    void editModeNarrowsTheTextAndHidesStatusButtons();

private:
    // These four are optional or shared so that init can build them anew and cleanup can end them
    // at a chosen moment. Their order is the order of construction: folder, profile, open state,
    // fake services.
    std::optional<test::TestDocuments> m_documents;
    std::shared_ptr<test::TestProfile> m_profile;
    std::optional<test::ScopedOpenProfile> m_open;
    std::optional<test::ScopedFakeProfile> m_services;
    // The fake profile gets just the address of this object, so the services have to be gone
    // before it is destroyed; cleanup sees to that after each test.
    DeferredStatusLogic m_statusLogic;
};

// The steps build on one another: the profile's path lies in the temporary folder, the profile is
// opened next, and the fake services then take over its default currency. A failed check here
// returns at once and the test function is not run.
void BalanceCellsTest::init()
{
    m_documents.emplace();
    QVERIFY(m_documents->isValid());
    m_profile = std::make_shared<test::TestProfile>(m_documents->filePath(QStringLiteral("p")));
    m_open.emplace(m_profile);
    m_services.emplace();
    m_services->profile->currency = m_profile->defaultCurrency();
    m_statusLogic.requests.clear();
    m_services->profile->statusLogic = &m_statusLogic;
}

void BalanceCellsTest::cleanup()
{
    // Drops completions that were never answered before the services and the profile go, so
    // nothing they captured outlives the test's set-up.
    m_statusLogic.requests.clear();
    // Reverse order of init. Resetting an empty optional or pointer does nothing, so this also
    // works when init stopped early.
    m_services.reset();
    m_open.reset();
    m_profile.reset();
    m_documents.reset();
}

void BalanceCellsTest::headerTotalReadsDashUntilComplete_data()
{
    QTest::addColumn<bool>("allCalculate");
    QTest::addColumn<double>("sum");
    // The sum is known to the header, yet the text must stay a dash: the flag decides, not the
    // presence of a value.
    QTest::newRow("new header with a sum set") << false << 240.0;
    QTest::newRow("complete total") << true << 240.0;
    QTest::newRow("complete negative total") << true << -155.5;
}

// Sets the sum before the flag, so the first data row proves that 240 alone does not become
// visible, while with the flag the same 240 reads as a dollar amount.
void BalanceCellsTest::headerTotalReadsDashUntilComplete()
{
    QFETCH(bool, allCalculate);
    QFETCH(double, sum);
    BalanceSectionHeaderView header(QRectF(0, 0, 320, 44));
    header.setSum(sum);
    header.setAllCalculate(allCalculate);
    // The total is in the open profile's default currency, US dollars here.
    QCOMPARE(header.totalText(), allCalculate ? amount(sum) : QStringLiteral("-"));
    if (allCalculate)
        QVERIFY(header.totalText().contains(QLatin1Char('$')));
}

void BalanceCellsTest::headerBandFollowsChoiceThenTopHeader_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("mainHeader");
    QTest::addColumn<QString>("band");
    QTest::newRow("kind header") << false << false << QStringLiteral("IPad_budget_section.png");
    QTest::newRow("top header") << false << true << QStringLiteral("IPad_budget_section_main.png");
    // Being chosen outranks being the top header: both chosen rows expect the same highlighted
    // band, whatever mainHeader says.
    QTest::newRow("chosen kind header")
        << true << false << QStringLiteral("IPad_budget_section_main_highlighted.png");
    QTest::newRow("chosen top header")
        << true << true << QStringLiteral("IPad_budget_section_main_highlighted.png");
}

void BalanceCellsTest::headerBandFollowsChoiceThenTopHeader()
{
    QFETCH(bool, selected);
    QFETCH(bool, mainHeader);
    QFETCH(QString, band);
    BalanceSectionHeaderView header(QRectF(0, 0, 320, 44));
    header.show();
    // Grows the header from 44 to 67 after it is shown, so the positions below are those of a new
    // layout and not of the constructor's frame.
    header.resize(320, 67);
    header.setMainHeader(mainHeader);
    header.setSelected(selected);
    QCOMPARE(header.bandImageName(), band);
    // The band, title and total hug the bottom of the stretched header.
    QCOMPARE(header.bandRect().bottom(), 67.0);
    // The title covers 27 to 49 and the total 42 to 64, so the two overlap by 7 points. The
    // drawing test has to allow for that when it looks for the total alone.
    QCOMPARE(header.headerTitleRect(), QRectF(35, 27, 160, 22));
    QCOMPARE(header.totalRect(), QRectF(35, 42, 145, 22));
}

// Draws the same header twice, first with sum and background, then without, and compares the two
// pictures. The first picture also shows that the probed spots do carry paint when the flags allow
// it.
void BalanceCellsTest::headerDrawsOnlyWhatItsFlagsAllow()
{
    BalanceSectionHeaderView header(QRectF(0, 0, 320, 44));
    header.resize(320, 67);
    header.setText(QStringLiteral("Cash"));
    header.setSum(240);
    header.setAllCalculate(true);

    const QImage full = render(header);
    QVERIFY(hasInk(full, header.headerTitleRect().toRect()));
    QVERIFY(hasInk(full, header.totalRect().toRect()));
    // The texture fills the room above the band.
    QCOMPARE(qAlpha(full.pixel(100, 5)), 255);

    header.setShowSum(false);
    header.setDrawBackground(false);
    const QImage bare = render(header);
    QVERIFY(hasInk(bare, header.headerTitleRect().toRect()));
    // Below the title's line, where only the total would be.
    const QRect totalOnly = header.totalRect().toRect().adjusted(0, 8, 0, -5);
    // Asked of the full picture first. Without it, a strip that missed the text altogether would
    // make the next check pass for the wrong reason.
    QVERIFY(hasInk(full, totalOnly));
    QVERIFY(!hasInk(bare, totalOnly));
    QCOMPARE(qAlpha(bare.pixel(100, 5)), 0);
}

// The help button keeps its place through a resize, a new frame and a replacement, while the
// button for the whole header grows with the height. Help sits at 262 and is 44 wide, ending 14
// short of the 320 edge, and the other button is 262 wide, so the two meet without overlapping.
void BalanceCellsTest::headerKeepsItsButtonsWhenStretched()
{
    BalanceSectionHeaderView header(QRectF(0, 0, 320, 44));
    header.show();
    QAbstractButton* help = header.helpButton();
    QVERIFY(help != nullptr);
    // A hidden widget still has a geometry, which is why the position can be checked although the
    // button is not on view.
    QVERIFY(help->isHidden());
    QCOMPARE(help->geometry(), QRect(262, 2, 44, 44));
    QCOMPARE(header.allViewButton()->geometry(), QRect(0, 0, 262, 44));

    header.resize(320, 67);
    header.setShowSum(false);
    QCOMPARE(help->geometry(), QRect(262, 2, 44, 44));
    QCOMPARE(header.allViewButton()->geometry(), QRect(0, 0, 262, 67));
    // A new frame or a new help button, where the base would lay the button out again.
    header.setFrame(QRectF(0, 0, 320, 67));
    QCOMPARE(help->geometry(), QRect(262, 2, 44, 44));
    // The replacement comes with no geometry of its own set; the header has to give it the same
    // place as the one before. The old pointer is not used past this point.
    auto* replaced = new QPushButton;
    header.setHelpButton(replaced);
    QCOMPARE(header.helpButton(), replaced);
    QCOMPARE(replaced->geometry(), QRect(262, 2, 44, 44));

    QSignalSpy taps(header.allViewButton(), &QAbstractButton::clicked);
    // A mouse click is sent to a window on screen, so the test waits until the header is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    // Below the first 44 points, on the total line of the stretched header.
    QTest::mouseClick(header.allViewButton(), Qt::LeftButton, {}, QPoint(100, 55));
    QCOMPARE(taps.count(), 1);
}

// A new action button is adopted by the header and the previous one is deleted; passing null
// removes the button. Its frame is 80 by 20 and ends 10 short of the right edge: 320 - 80 - 10 =
// 230, and after widening 400 - 80 - 10 = 310.
void BalanceCellsTest::headerActionButtonIsReplacedAndPlacedTopRight()
{
    BalanceSectionHeaderView header(QRectF(0, 0, 320, 44));
    header.show();
    QCOMPARE(header.actionButton(), nullptr);
    // The header has buttons of its own, so the final check compares with this count and not with
    // zero.
    const int childButtons = int(header.findChildren<QAbstractButton*>().size());

    // QPointer turns null when its object is destroyed, which makes the header's deletion of the
    // old button visible to the test.
    QPointer<QAbstractButton> first = new QPushButton;
    header.setActionButton(first);
    QCOMPARE(first->parentWidget(), &header);
    QCOMPARE(first->geometry(), QRect(230, 0, 80, 20));

    auto* second = new QPushButton;
    header.setActionButton(second);
    // Retried while events are processed, so the check holds whether the old button is deleted at
    // once or through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 60000);
    header.resize(400, 67);
    QCOMPARE(second->geometry(), QRect(310, 0, 80, 20));

    header.setActionButton(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(int(header.findChildren<QAbstractButton*>().size()), childButtons,
                              60000);
}

void BalanceCellsTest::rowFillsNameAndAmountLines()
{
    auto cell = listCell();
    auto cash = account(Balance::kCash, 200, QStringLiteral("Wallet"));
    // A description is appended to the name in brackets. The veil test below covers the other
    // case, where an account without one shows its bare name.
    cash->setDescription(QStringLiteral("pocket"));
    cell->setObject(cash);
    QCOMPARE(cell->primaryKey(), cash->primaryKey());
    QCOMPARE(cell->titleLabel()->text(), QStringLiteral("Wallet (pocket)"));
    QCOMPARE(cell->sumLabel()->text(), line("BalanceAmountTitle", 200));
    QCOMPARE(cell->sumLabel()->textColor(), BalanceTableViewCell::normalColor());
    QVERIFY(cell->imageButton()->isHidden());

    // A null account must wipe the row's key and texts, since a reused row would otherwise go on
    // showing Wallet.
    cell->setObject(nullptr);
    QCOMPARE(cell->primaryKey(), QString());
    QCOMPARE(cell->titleLabel()->text(), QString());
    QCOMPARE(cell->sumLabel()->text(), QString());
}

void BalanceCellsTest::sumLineShowsAvailableCreditOnlyForCreditCards_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("showAvailable");
    QTest::addColumn<double>("shown");
    // Limit 1000 less the 250 owed gives 750 available. With the option off the same card shows
    // the 250 itself.
    QTest::newRow("credit card, available") << int(Balance::kCreditCard) << true << 750.0;
    QTest::newRow("credit card, amount") << int(Balance::kCreditCard) << false << 250.0;
    QTest::newRow("cash ignores the option") << int(Balance::kCash) << true << 250.0;
    QTest::newRow("other liability ignores it") << int(Balance::kOtherLiability) << true << 250.0;
}

// With the option on, a credit card's cleared line turns to the available figure too, as the
// cleared sum is also 250. The description label holds 750 for each kind tested here, because it
// does not depend on the option.
void BalanceCellsTest::sumLineShowsAvailableCreditOnlyForCreditCards()
{
    QFETCH(int, kind);
    QFETCH(bool, showAvailable);
    QFETCH(double, shown);
    auto cell = listCell();
    auto balance = account(kind, 250);
    balance->setLimit(1000);
    balance->setUseReconcile(true);
    cell->setshowAvailableSum(showAvailable);
    cell->setFullStyle(true);
    cell->setObject(balance);
    // The caption follows the same choice as the figure: the kind is asked first, and the option
    // counts for credit cards alone.
    const char* caption = kind != Balance::kCreditCard ? "BalanceAmountTitle"
                          : showAvailable              ? "AvailableBalanceCellTitle"
                                                       : "CreditCardSumCellTitle";
    QCOMPARE(cell->sumLabel()->text(), line(caption, shown));
    QCOMPARE(cell->clearedSumLabel()->text(), line("IsClearedCellTitle", shown));
    QCOMPARE(cell->descrLabel()->text(), line("AvailableBalanceCellTitle", 750));
}

void BalanceCellsTest::negativeAmountsAreRedExceptForCreditCards_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("sum");
    QTest::addColumn<bool>("red");
    QTest::newRow("cash -5") << int(Balance::kCash) << -5.0 << true;
    QTest::newRow("other asset -5") << int(Balance::kOtherAsset) << -5.0 << true;
    QTest::newRow("other liability -5") << int(Balance::kOtherLiability) << -5.0 << true;
    QTest::newRow("credit card -5") << int(Balance::kCreditCard) << -5.0 << false;
    // The value is below zero, but the shown amount rounds to zero, so it must not be red. The
    // colour follows the rounded amount.
    QTest::newRow("cash rounding to zero") << int(Balance::kCash) << -0.004 << false;
    QTest::newRow("cash 5") << int(Balance::kCash) << 5.0 << false;
}

void BalanceCellsTest::negativeAmountsAreRedExceptForCreditCards()
{
    QFETCH(int, kind);
    QFETCH(double, sum);
    QFETCH(bool, red);
    auto cell = listCell();
    cell->setObject(account(kind, sum));
    QCOMPARE(cell->sumLabel()->textColor(),
             red ? BalanceTableViewCell::negativeColor() : BalanceTableViewCell::normalColor());
}

// The sum is -5, which would be red if it were known. With the calculated flag off, all three
// lines must read a dash in the normal colour, so neither the figure nor its sign gets out early.
void BalanceCellsTest::uncomputedSumsReadDashInBlackOnEveryLine()
{
    auto cell = listCell();
    cell->setFullStyle(true);
    auto cash = account(Balance::kCash, -5);
    cash->setUseReconcile(true);
    cash->setCalculateSum(false);
    cell->setObject(cash);
    const QList<std::pair<UILabel*, const char*>> lines{
        {cell->sumLabel(), "BalanceAmountTitle"},
        {cell->clearedSumLabel(), "IsClearedCellTitle"},
        {cell->descrLabel(), "AvailableBalanceCellTitle"}};
    for (const auto& [label, caption] : lines) {
        QCOMPARE(label->text(), QStringLiteral("%1: -").arg(Strings::text(caption)));
        QCOMPARE(label->textColor(), BalanceTableViewCell::normalColor());
    }

    // The sums arrive: the next fill shows them.
    cash->setCalculateSum(true);
    // The same account is set again on purpose: setObject has to refill the lines even when the
    // account has not changed, or the dash would stay.
    cell->setObject(cash);
    QCOMPARE(cell->sumLabel()->text(), line("BalanceAmountTitle", -5));
    QCOMPARE(cell->sumLabel()->textColor(), BalanceTableViewCell::negativeColor());
}

void BalanceCellsTest::statusBitsChooseTheButton_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("needShow");
    QTest::addColumn<bool>("forceWarning");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("info");
    QTest::addColumn<bool>("warning");
    // Bits 1 and 4 ask for the info button, 2 and 8 for the warning. The rows below add the three
    // settings that can overrule them.
    QTest::newRow("no connection") << 0 << true << false << false << false << false;
    QTest::newRow("statements") << 1 << true << false << false << true << false;
    QTest::newRow("direct connect") << 4 << true << false << false << true << false;
    QTest::newRow("sum differs") << 2 << true << false << false << false << true;
    // The value 22 is 16 + 4 + 2. Bit 4 alone would give the info button, but 2 is set as well and
    // the warning wins, so the two buttons are not shown together.
    QTest::newRow("download failed") << 8 << true << false << false << false << true;
    QTest::newRow("differs, duplicates, connected")
        << 22 << true << false << false << false << true;
    QTest::newRow("owner wants no buttons") << 4 << false << false << false << false << false;
    // The forced warning replaces the info button that bit 4 would bring, and the next row shows
    // that it needs no bits at all. Edit mode in the last row outranks even that.
    QTest::newRow("forced warning") << 4 << true << true << false << false << true;
    QTest::newRow("forced warning, no bits") << 0 << true << true << false << false << true;
    QTest::newRow("edit mode") << 8 << true << true << true << false << false;
}

void BalanceCellsTest::statusBitsChooseTheButton()
{
    QFETCH(int, bits);
    QFETCH(bool, needShow);
    QFETCH(bool, forceWarning);
    QFETCH(bool, editing);
    QFETCH(bool, info);
    QFETCH(bool, warning);
    auto cell = listCell();
    cell->setNeedShowOfxButton(needShow);
    cell->setShowOfxWarning(forceWarning);
    cell->setObject(account(Balance::kCash, 10));
    cell->setEditing(editing);
    // The bits are handed to the row directly. A request that setObject may have left with the
    // deferred logic stays unanswered, so it cannot change the outcome.
    cell->setStatusValue(bits);
    QCOMPARE(!cell->ofxInfoButton()->isHidden(), info);
    QCOMPARE(!cell->ofxWarningButton()->isHidden(), warning);

    // Stays a null rectangle when neither button shows; rectOfxButton has to report the same and
    // not the place of a hidden button.
    QRectF expected;
    if (warning)
        expected = QRectF(cell->ofxWarningButton()->geometry());
    else if (info)
        expected = QRectF(cell->ofxInfoButton()->geometry());
    QCOMPARE(cell->rectOfxButton(), expected);
    // The row is 320 wide, so x is 320 - 50 = 270. The tile runs from 7 to 67 with its middle at
    // 37, which puts the top at 37 - 25 = 12.
    if (info || warning) {
        // 50 points square at the row's right end, centred on the tile.
        QCOMPARE(cell->rectOfxButton(), QRectF(270, 12, 50, 50));
    }
}

// Rows are reused, so an answer can arrive when the row already shows another account. It must
// still be stored on the account it belongs to, but must leave the row alone.
void BalanceCellsTest::lateStatusAnswerReachesOnlyTheAccountItWasAskedFor()
{
    auto cell = listCell();
    cell->setNeedShowOfxButton(true);
    auto first = account(Balance::kCash, 10, QStringLiteral("First"));
    auto second = account(Balance::kCash, 20, QStringLiteral("Second"));

    cell->setObject(first);
    cell->setObject(second);
    // The first account's failed download is reported after the row moved on.
    QVERIFY(m_statusLogic.answer(first->primaryKey(), Balance::kStatusDownloadFailed));
    QVERIFY(cell->ofxWarningButton()->isHidden());
    QVERIFY(cell->ofxInfoButton()->isHidden());
    // The account took the status although no row was showing it; the last step of the test
    // depends on this.
    QCOMPARE(first->lastStatus(), Balance::kStatusDownloadFailed);

    QVERIFY(m_statusLogic.answer(second->primaryKey(), Balance::kStatusDirectConnect));
    QVERIFY(!cell->ofxInfoButton()->isHidden());

    // Back on the first account the row shows what its account now holds.
    cell->setObject(first);
    // The request made by this latest setObject has not been answered, so the warning can come
    // only from the status the account kept.
    QVERIFY(!cell->ofxWarningButton()->isHidden());
}

void BalanceCellsTest::statusAnswerAfterTheRowIsGoneIsDropped()
{
    auto cell = listCell();
    cell->setNeedShowOfxButton(true);
    auto cash = account(Balance::kCash, 10);
    cell->setObject(cash);
    // Destroys the row while its completion is still held by the deferred logic. The answer below
    // must update the account without touching the destroyed row.
    cell.reset();
    QVERIFY(m_statusLogic.answer(cash->primaryKey(), Balance::kStatusSumDiffersFromBank));
    QCOMPARE(cash->lastStatus(), Balance::kStatusSumDiffersFromBank);
}

void BalanceCellsTest::statusButtonTapReachesTheTargetWhileItLives()
{
    auto cell = listCell();
    cell->setNeedShowOfxButton(true);
    cell->setObject(account(Balance::kCash, 10));
    cell->setStatusValue(Balance::kStatusDirectConnect);
    QList<BalanceTableViewCell*> tapped;
    auto target = std::make_unique<QObject>();
    // The target serves as the lifetime of the callback: once it is destroyed the callback is no
    // longer called, so a target need not unregister itself.
    cell->addStatusButtonTarget(target.get(),
                                [&tapped](BalanceTableViewCell* sender) { tapped.append(sender); });
    QSignalSpy signal(cell.get(), &BalanceTableViewCell::ofxButtonTapped);

    cell->ofxInfoButton()->click();
    QCOMPARE(tapped, QList<BalanceTableViewCell*>{cell.get()});
    target.reset();
    // The second tap finds no target, so the list stays at one entry, while the signal is sent for
    // both taps and counts two.
    cell->ofxInfoButton()->click();
    QCOMPARE(tapped.size(), 1);
    QCOMPARE(signal.count(), 2);
}

// The veil covers the whole 320 by 67 row but the texts beneath stay filled. It has to go when the
// row is reused for a live account as well as when the row is emptied.
void BalanceCellsTest::deletedAccountIsVeiledAndEmptyRowClearsTheVeil()
{
    auto cell = listCell();
    cell->setNeedShowOfxButton(true);
    auto gone = account(Balance::kCash, 1000, QStringLiteral("Old"));
    gone->setIsDeleted(true);
    cell->setObject(gone);
    QVERIFY(!cell->grayView()->isHidden());
    QCOMPARE(cell->grayView()->geometry(), QRect(0, 0, 320, 67));
    QCOMPARE(cell->titleLabel()->text(), QStringLiteral("Old"));
    QCOMPARE(cell->sumLabel()->text(), line("BalanceAmountTitle", 1000));

    cell->setObject(account(Balance::kCash, 5));
    QVERIFY(cell->grayView()->isHidden());

    // An empty row keeps neither the veil nor a status button of the account before.
    cell->setObject(gone);
    // Gives the row a visible reason for a warning button, so that the null account has both a
    // veil and a button to clear.
    cell->setStatusValue(Balance::kStatusDownloadFailed);
    cell->setObject(nullptr);
    QVERIFY(cell->grayView()->isHidden());
    QVERIFY(cell->ofxWarningButton()->isHidden());
}

void BalanceCellsTest::selectedRowShowsThePlainTileAndHeightsFollowTheStyle()
{
    auto cell = listCell();
    cell->setObject(account(Balance::kCash, 10));
    // Mind the image names: an unselected row carries the one ending in _selected, and a chosen
    // row carries the plain tile.
    QCOMPARE(cell->backgroundImageView()->imageName(),
             QStringLiteral("IPad_budzhet_cell_selected.png"));
    cell->setSelected(true);
    QVERIFY(cell->isSelectedCell());
    QCOMPARE(cell->backgroundImageView()->imageName(), QStringLiteral("IPad_budzhet_cell.png"));
    cell->setSelected(false);
    QCOMPARE(cell->backgroundImageView()->imageName(),
             QStringLiteral("IPad_budzhet_cell_selected.png"));

    // The preferred height depends on the style, 66 or 65, and not on the 67 the test gave the
    // row.
    QCOMPARE(cell->preferredHeight(), 66.0);
    cell->setFullStyle(true);
    QCOMPARE(cell->preferredHeight(), 65.0);
}

void BalanceCellsTest::linesStackByRowKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("fullStyle");
    QTest::addColumn<bool>("directConnect");
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<QRectF>("title");
    QTest::addColumn<QRectF>("sum");
    // The available line, or with the full style the cleared line; empty when neither shows.
    QTest::addColumn<QRectF>("third");
    const int cash = Balance::kCash;
    const int card = Balance::kCreditCard;
    const QRectF none;
    QTest::newRow("cash") << cash << false << false << false << 67 << QRectF(18, 15, 295, 18)
                          << QRectF(18, 34, 295, 17) << none;
    QTest::newRow("chosen cash") << cash << true << false << false << 67 << QRectF(18, 15, 295, 18)
                                 << QRectF(18, 34, 295, 17) << none;
    QTest::newRow("credit card") << card << false << false << false << 67 << QRectF(18, 15, 295, 18)
                                 << QRectF(18, 34, 295, 17) << none;
    // A chosen card gains a third line. In a 90 high row the title starts at 11, the sum at 28 and
    // the available line at 67, which ends at 84 and so stays on the tile.
    QTest::newRow("chosen credit card")
        << card << true << false << false << 90 << QRectF(18, 11, 295, 18)
        << QRectF(18, 28, 295, 17) << QRectF(18, 67, 295, 17);
    // Direct connect pulls the lines closer together in a row of the same height: the title moves
    // down from 11 to 14 and the last line up from 67 to 64.
    QTest::newRow("chosen connected credit card, tall row")
        << card << true << false << true << 90 << QRectF(18, 14, 295, 18) << QRectF(18, 31, 295, 17)
        << QRectF(18, 64, 295, 17);
    QTest::newRow("reconciled, full style")
        << cash << false << true << false << 67 << QRectF(18, 11, 295, 18)
        << QRectF(18, 28, 295, 17) << QRectF(18, 46, 295, 17);
}

void BalanceCellsTest::linesStackByRowKind()
{
    QFETCH(int, kind);
    QFETCH(bool, selected);
    QFETCH(bool, fullStyle);
    QFETCH(bool, directConnect);
    QFETCH(int, rowHeight);
    QFETCH(QRectF, title);
    QFETCH(QRectF, sum);
    QFETCH(QRectF, third);
    auto cell = listCell();
    cell->resize(320, rowHeight);
    cell->setFullStyle(fullStyle);
    auto balance = account(kind, 25);
    balance->setUseReconcile(true);
    balance->setUseDirectConnect(directConnect);
    balance->setLimit(100);
    cell->setObject(balance);
    // Selected after the fill, so the row has to lay its lines out again on selection and not just
    // when an account is set.
    cell->setSelected(selected);

    // The tile leaves 7 free at the top and reaches the row's bottom. It starts at 13, and the
    // text in the data rows starts 5 further in, at 18.
    QCOMPARE(cell->backgroundImageView()->frame(), QRectF(13, 7, 302, rowHeight - 7));
    QCOMPARE(cell->titleLabel()->frame(), title);
    QCOMPARE(cell->sumLabel()->frame(), sum);
    UILabel* thirdLine = fullStyle ? cell->clearedSumLabel() : cell->descrLabel();
    // An empty rectangle in the data means the line must be hidden; its frame is then not looked
    // at.
    QCOMPARE(!thirdLine->isHidden(), !third.isEmpty());
    if (!third.isEmpty())
        QCOMPARE(thirdLine->frame(), third);
    // The bottom line stays on the tile.
    QVERIFY(thirdLine->isHidden() || thirdLine->frame().bottom() <= rowHeight);
}

void BalanceCellsTest::editModeNarrowsTheTextAndHidesStatusButtons()
{
    auto cell = listCell();
    cell->setNeedShowOfxButton(true);
    auto cash = account(Balance::kCash, 10);
    cell->setObject(cash);
    QVERIFY(m_statusLogic.answer(cash->primaryKey(), Balance::kStatusDirectConnect));
    QVERIFY(!cell->ofxInfoButton()->isHidden());
    // Measured while the info button is showing, as the reference for the width in edit mode.
    const QRectF plain = cell->titleLabel()->frame();
    // Without an icon the text starts at the icon area's left edge: the tile's, 5 in.
    QCOMPARE(plain.x(), 18.0);

    cell->setEditing(true);
    // Edit mode takes 28 points off the width of both lines.
    QCOMPARE(cell->titleLabel()->frame().width(), plain.width() - 28);
    QCOMPARE(cell->sumLabel()->frame().width(), plain.width() - 28);
    QVERIFY(cell->ofxInfoButton()->isHidden());
    QVERIFY(cell->ofxWarningButton()->isHidden());
    QCOMPARE(cell->rectOfxButton(), QRectF());

    cell->setEditing(false);
    // The button returns without a new answer, so the row must keep its status through edit mode
    // and merely hide the button.
    QVERIFY(!cell->ofxInfoButton()->isHidden());
}

// Provides the application object that widgets need before they are built. The include that
// follows brings in moc's code, as the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(BalanceCellsTest)
#include "tst_balancecells.moc"
