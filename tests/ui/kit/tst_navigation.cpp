/*
 * Runs the navigation widgets through their public calls and checks what the user would see:
 * stacks of screens and their bar, back button and toolbar, per-role screen layout, popovers and
 * modal dialogs. Small helper screens and buttons feed the tests; one helper screen counts its
 * layouts and another removes its back button as it appears. Tests build their widgets locally, so
 * the state that can leak between them is the current modal presenter and any pending deferred
 * deletions, which are cleared after each test. Qt Test calls the data functions first and then
 * runs the matching test once per row.
 */
#include "foundation/Strings.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationBar.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/NavigationToolbar.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

// Counts its layouts, so a test sees whether one ran.
class CountingScreen : public UIBaseViewController
{
public:
    using UIBaseViewController::UIBaseViewController;

    // The base class lays out first, so the counter goes up after a layout has finished. It counts
    // direct calls from a test as well as those the screen makes itself.
    void refreshGui() override
    {
        UIBaseViewController::refreshGui();
        ++layouts;
    }

    // Opens up the base class's footer factory, so a test can get hold of the footer view and
    // check its frame.
    UIImageView* makeFooter() { return createFooterImageView(); }

    // Stays 0 until the first refreshGui(); tests compare exact values, so one extra layout fails
    // them.
    int layouts = 0;
};

// Returns a heap screen without a parent, which the callers hand on to a NavigationController. The
// title doubles as the object name.
CountingScreen* titledScreen(const QString& title)
{
    auto* screen = new CountingScreen;
    screen->setTitleText(title);
    screen->setObjectName(title);
    return screen;
}

// Gives an empty string both when the screen has no left item and when that item has no button, so
// a data row can expect QString() for "no back button".
QString backText(UIBaseViewController* screen)
{
    UIBarButtonItem* item = screen->navigationItem()->leftBarButtonItem();
    return item && item->button() ? item->button()->text() : QString();
}

// Can only be left through its own buttons: it drops the back button the stack gave it just
// before it shows.
class NoBackScreen : public CountingScreen
{
public:
    // The item has to go before the base class handles the appearance, because by then the stack
    // has already put its back button on the left. The bar must then cope with an item that
    // changes in the middle of a push.
    void viewWillAppear() override
    {
        navigationItem()->setLeftBarButtonItem(nullptr, true);
        CountingScreen::viewWillAppear();
    }
};

// What a person reads in the label: the text cut to the label's width in the font it draws.
QString shownText(const UILabel* label)
{
    // elidedText() hands the text back unchanged when it fits and shortens it with an ellipsis
    // when it does not. Comparing the result with the full title therefore shows whether anything
    // was cut off.
    return QFontMetricsF(label->effectiveFont())
        .elidedText(label->text(), label->elideMode(), label->contentsRect().width());
}

// Wraps a button of a fixed 60 by 30 size that has no parent yet. Whichever bar shows the item
// becomes the parent of its view, which the tests use to tell whether the item is in the bar.
UIBarButtonItem* buttonItem(const QString& text)
{
    auto* button = new QPushButton(text);
    button->resize(60, 30);
    return new UIBarButtonItem(button);
}

} // namespace

// The slots run in the order they are declared. initTestCase() runs once before them and cleanup()
// after each test, or after each row of a test with data, even when a check has failed halfway.
class NavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void backButtonNamesTheScreenBelow_data();
    void backButtonNamesTheScreenBelow();
    void backButtonPopsTheStackAndTheRootClosesItsModal();
    void backButtonInPopoverDismissesThePopoverEvenInsideAStack();
    void pushedScreenItemShowsInTheBarAndLeavesOnPop();
    void toolbarShowsTheTopScreenItemsWithFlexibleGaps();
    void screenDeletedInTheStackLeavesIt();
    void pushedScreenTitleIsReadableInTheBar_data();
    void pushedScreenTitleIsReadableInTheBar();

    void emptyScreenGetsNoDecorationWhateverItsRole();
    void roleLaysOutBackgroundAndTopBar_data();
    void roleLaysOutBackgroundAndTopBar();
    void noRoleMakesNoBackgroundAndOnlyPlacesTheRule();
    void settingTheSameRoleLaysOutAgain();
    void topBarMadeBeforeAnyBackgroundHasNoWidth();
    void footerSitsUnderTheWantedPopoverHeight();

    void popoverPointsAtItsRectangle_data();
    void popoverPointsAtItsRectangle();
    void clickOutsidePopoverDismissesItAndReportsOnce();

    void dialogPresenterShowsAndClosesTheScreen();

private:
    // Optional so that the documents are made in initTestCase(), where a failure can be reported,
    // and not while the test object is being constructed. They then last as long as that object.
    std::optional<test::TestDocuments> m_documents;
};

void NavigationTest::initTestCase()
{
    m_documents.emplace();
    // A failure here makes Qt Test skip the remaining tests instead of running them without valid
    // documents.
    QVERIFY(m_documents->isValid());
}

// Brings the shared state back to neutral. A test that stops at a failed check returns early, so
// resetting the presenter at the end of the test itself would not be enough.
void NavigationTest::cleanup()
{
    ModalPresenter::setCurrent(nullptr);
    // Deferred deletions normally wait for an event loop. Sending them here destroys such widgets
    // now, so they do not live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void NavigationTest::backButtonNamesTheScreenBelow_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("expected");

    // Read from the same string table instead of being spelled out, so the rows hold for whatever
    // text the table gives.
    const QString back = Strings::text("BackButtonTitle");
    QTest::newRow("root alone has none") << QStringList{"Root"} << QString();
    // Directly above the root the button carries the general back text, although the root has a
    // title of its own.
    QTest::newRow("two screens") << QStringList{"Root", "Top"} << back;
    // Higher up the button takes the title of the screen directly below, here "Middle" and not
    // "Root".
    QTest::newRow("three screens") << QStringList{"Root", "Middle", "Top"} << "Middle";
    // An empty title would leave a blank button, so the general text is expected again.
    QTest::newRow("untitled middle") << QStringList{"Root", "", "Top"} << back;
}

void NavigationTest::backButtonNamesTheScreenBelow()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, expected);

    NavigationController stack;
    for (const QString& title : titles)
        stack.pushViewController(titledScreen(title), false);

    UIBaseViewController* top = stack.topViewController();
    QCOMPARE(backText(top), expected);
    // The root alone has no left item to compare, so this check is for rows that expect a back
    // button. It makes sure that the bar shows the very button of the top screen's item.
    if (!expected.isEmpty()) {
        QCOMPARE(stack.navigationBar()->leftView(),
                 top->navigationItem()->leftBarButtonItem()->customView());
    }
    // The screen's own title label is what the bar shows as its title.
    QCOMPARE(stack.navigationBar()->titleView(), static_cast<QWidget*>(top->titleLabel()));
}

void NavigationTest::backButtonPopsTheStackAndTheRootClosesItsModal()
{
    // The test keeps its own reference next to the one given to setCurrent(), since it reads the
    // recorded calls at the end.
    auto presenter = std::make_shared<RecordingModalPresenter>();
    ModalPresenter::setCurrent(presenter);

    auto* root = titledScreen("Root");
    auto* stack = new NavigationController(root);
    // The recorded calls are expected to carry this name, as in "present stack".
    stack->setObjectName("stack");
    presenter->presentModal(stack, nullptr, true);
    // A QPointer turns null when its object is destroyed, which lets the test see the popped
    // screen being deleted.
    QPointer<CountingScreen> top = titledScreen("Top");
    stack->pushViewController(top, true);

    QTest::mouseClick(top->navigationItem()->leftBarButtonItem()->button(), Qt::LeftButton);
    // The list and the bar must be right as soon as the click returns. The deletion of the popped
    // screen may come later, so that check waits while events run.
    QCOMPARE(stack->viewControllers(), QList<UIBaseViewController*>{root});
    QCOMPARE(stack->navigationBar()->navigationItem(), root->navigationItem());
    QTRY_VERIFY_WITH_TIMEOUT(top.isNull(), 60000);

    // With just the root left there is nothing to pop, so the same button asks the current
    // presenter to close the modal. The recorded dismissal names the whole stack and not the root
    // inside it.
    root->backButtonClick();
    QCOMPARE(presenter->calls(), (QStringList{"present stack", "dismiss stack"}));
    QVERIFY(presenter->presentedScreens().isEmpty());
}

void NavigationTest::backButtonInPopoverDismissesThePopoverEvenInsideAStack()
{
    QWidget host;
    host.resize(1024, 768);
    host.show();
    auto* stack = new NavigationController(titledScreen("Root"));
    auto* top = titledScreen("Top");
    stack->pushViewController(top, false);
    UIPopover popover(stack, &host);
    // The popover is set on the top screen, not on the stack. This link takes precedence when the
    // back button is used: the popover closes and the stack keeps both screens, where a pop would
    // have left one.
    top->setPopoverController(&popover);
    QSignalSpy userDismissals(&popover, &UIPopover::popoverDidDismiss);

    popover.presentFromRect(QRect(10, 10, 40, 30), &host);
    QVERIFY(popover.isPopoverVisible());
    top->backButtonClick();

    QVERIFY(!popover.isPopoverVisible());
    QCOMPARE(stack->viewControllers().size(), 2);
    // Closing it from code is not the user's dismissal.
    QCOMPARE(userDismissals.count(), 0);
}

void NavigationTest::pushedScreenItemShowsInTheBarAndLeavesOnPop()
{
    auto* root = titledScreen("Root");
    NavigationController stack(root);
    NavigationBar* bar = stack.navigationBar();
    QCOMPARE(bar->navigationItem(), root->navigationItem());

    QPointer<CountingScreen> pushed = titledScreen("Pushed");
    UIBarButtonItem* right = buttonItem("Save");
    QPointer<QWidget> rightView = right->customView();
    pushed->navigationItem()->setRightBarButtonItem(right);
    // Connected before the push, so it catches one signal for the push and a second for the pop,
    // when the root is shown again.
    QSignalSpy shown(&stack, &NavigationController::didShowViewController);
    stack.pushViewController(pushed, true);

    QCOMPARE(stack.topViewController(), pushed.data());
    QCOMPARE(bar->navigationItem(), pushed->navigationItem());
    QCOMPARE(bar->rightView(), rightView.data());
    // Showing an item moves its view into the bar as a child, so the parent tells whether the bar
    // still holds it.
    QCOMPARE(rightView->parentWidget(), bar);
    QCOMPARE(shown.count(), 1);

    QCOMPARE(stack.popViewController(true), pushed.data());
    QCOMPARE(bar->navigationItem(), root->navigationItem());
    QCOMPARE(bar->rightView(), nullptr);
    QCOMPARE(bar->titleView(), static_cast<QWidget*>(root->titleLabel()));
    // After the pop the view may already be destroyed or may still await deletion. Either is fine
    // as long as it is no longer a child of the bar.
    QVERIFY(rightView.isNull() || rightView->parentWidget() != bar);
    QCOMPARE(shown.count(), 2);
    // The root stays however often the stack is popped.
    QCOMPARE(stack.popViewController(true), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(pushed.isNull(), 60000);
    // The button's view goes together with the screen whose item held it; a view still alive here
    // would have leaked.
    QVERIFY(rightView.isNull());

    stack.setNavigationBarHidden(true);
    QVERIFY(stack.isNavigationBarHidden());
}

void NavigationTest::toolbarShowsTheTopScreenItemsWithFlexibleGaps()
{
    auto* root = titledScreen("Root");
    UIBarButtonItem* left = buttonItem("L");
    UIBarButtonItem* right = buttonItem("R");
    // Set before the stack exists, so the stack has to pick up the items of a root it is
    // constructed with, not just those of screens pushed later.
    root->setToolbarItems(
        {left, new UIBarButtonItem(UIBarButtonItem::SystemItem::FlexibleSpace), right});
    NavigationController stack(root);
    stack.resize(500, 700);
    stack.show();
    QVERIFY(stack.isToolbarHidden());
    // The toolbar starts out hidden. It is shown before the wait so that its items have been laid
    // out when their positions are read.
    stack.setToolbarHidden(false);
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    NavigationToolbar* toolbar = stack.toolbar();

    QCOMPARE(toolbar->items().size(), 3);
    QCOMPARE(left->customView()->x(), NavigationToolbar::kMargin);
    // The flexible space takes up all the spare width and pushes the second button against the
    // right margin. QRect::right() is the last pixel inside, hence the + 1: a 60 wide button at x
    // 100 has right() 159 and ends at 160.
    QCOMPARE(right->customView()->geometry().right() + 1,
             toolbar->width() - NavigationToolbar::kMargin);

    root->setControllerType(UIBaseViewController::kControllerTypeFullScreen);
    test::saveScreenshot(&stack, "navigation-toolbar");

    stack.pushViewController(titledScreen("Pushed"), false);
    // The pushed screen has no toolbar items, so the toolbar must empty itself and let go of the
    // root's views as well. Popping brings back the same items in the same order.
    QVERIFY(toolbar->items().isEmpty());
    QVERIFY(left->customView()->parentWidget() != toolbar);
    stack.popViewController(false);
    QCOMPARE(toolbar->items(), root->toolbarItems());
}

void NavigationTest::screenDeletedInTheStackLeavesIt()
{
    auto* root = titledScreen("Root");
    NavigationController stack(root);
    stack.show();
    auto* doomed = titledScreen("Doomed");
    doomed->navigationItem()->setRightBarButtonItem(buttonItem("Save"));
    stack.pushViewController(doomed, false);

    // Deletes the screen directly, without a pop. No events run before the checks, so the stack
    // has to drop the screen, restore the root's item in the bar and show the root while the
    // deletion is still going on.
    delete doomed;
    QCOMPARE(stack.viewControllers(), QList<UIBaseViewController*>{root});
    QCOMPARE(stack.navigationBar()->navigationItem(), root->navigationItem());
    QCOMPARE(stack.navigationBar()->rightView(), nullptr);
    QVERIFY(root->isVisible());
}

void NavigationTest::pushedScreenTitleIsReadableInTheBar_data()
{
    QTest::addColumn<bool>("dropsBackButton");
    QTest::addColumn<bool>("titledAfterPush");
    QTest::addColumn<QString>("title");

    const QString shortTitle = QStringLiteral("Recording");
    QTest::newRow("back button kept") << false << false << shortTitle;
    QTest::newRow("back button dropped as it appears") << true << false << shortTitle;
    // Here the title label gets its text when it is already in the bar, so the bar has to adapt to
    // a later change of the title.
    QTest::newRow("titled once in the stack") << true << true << shortTitle;
    // Wider than the screen's title label even in its smallest font, narrower than the bar.
    QTest::newRow("title wider than its label")
        << true << false << QStringLiteral("Scheduled transfers between savings accounts");
}

void NavigationTest::pushedScreenTitleIsReadableInTheBar()
{
    QFETCH(bool, dropsBackButton);
    QFETCH(bool, titledAfterPush);
    QFETCH(QString, title);

    // As a page is pushed over an editor: the stack is sized, the page pushed, then all shown.
    auto* root = titledScreen(title);
    // Both labels come with the same frame of their own, which the bar keeps while it has room.
    const int framedWidth = root->titleLabel()->width();
    NavigationController stack(root);
    stack.resize(540, 620);
    CountingScreen* top = dropsBackButton ? new NoBackScreen : new CountingScreen;
    if (!titledAfterPush)
        top->setTitleText(title);
    stack.pushViewController(top, true);
    if (titledAfterPush)
        top->setTitleText(title);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QCoreApplication::processEvents();

    NavigationBar* bar = stack.navigationBar();
    // A failed check inside a lambda returns from the lambda alone. The caller therefore has to
    // ask currentTestFailed() before it goes on.
    const auto checkTitleOf = [bar, &title, framedWidth](UIBaseViewController* screen) {
        UILabel* label = screen->titleLabel();
        QCOMPARE(bar->titleView(), static_cast<QWidget*>(label));
        QVERIFY(label->isVisible());
        // The label may grow for a long title but must not become narrower than its own frame.
        QCOMPARE_GE(label->width(), framedWidth);
        QCOMPARE(shownText(label), title);
        // The label is a child of the bar, so its geometry is already in the bar's coordinates.
        QVERIFY(bar->rect().contains(label->geometry()));
        // With nothing on the right the title sits in the middle of the bar.
        QCOMPARE(label->geometry().center().x(), bar->rect().center().x());
    };
    // Makes sure that the row really set up the case it names: a left view exists exactly when the
    // back button was kept.
    QCOMPARE(bar->leftView() == nullptr, dropsBackButton);
    checkTitleOf(top);
    if (QTest::currentTestFailed())
        return;
    // The root's title went through the same narrow bar when the stack was made.
    stack.popViewController(false);
    checkTitleOf(root);
}

// A screen built with initEmpty takes a role, a navigation item flag and a title but makes no
// views for them. The title is still readable through title(), although there is no label to show
// it.
void NavigationTest::emptyScreenGetsNoDecorationWhateverItsRole()
{
    CountingScreen screen(UIBaseViewController::initEmpty);
    screen.setControllerType(UIBaseViewController::kControllerTypeFullScreen);
    screen.setShowNavigationItem(true);
    screen.setTitleText("Plain");
    screen.resize(1024, 768);
    screen.show();
    QCoreApplication::processEvents();
    // Goes from landscape to portrait, so that a layout tied to showing or to a change of
    // orientation would show up in the counter.
    screen.resize(768, 1024);

    QCOMPARE(screen.titleLabel(), nullptr);
    QCOMPARE(screen.backgroundImageView(), nullptr);
    QCOMPARE(screen.topNavigationItemView(), nullptr);
    QVERIFY(!screen.isViewLoaded());
    QCOMPARE(screen.layouts, 0);
    QCOMPARE(screen.title(), QString("Plain"));
}

// Each row gives a role number, the size of the view and the frames expected from them. The top
// bar is 44 high throughout; its width is what the side insets leave, for example 1024 - 2 * 14 =
// 996 in landscape and 768 - 2 * 12 = 744 in portrait.
void NavigationTest::roleLaysOutBackgroundAndTopBar_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QRectF>("background");
    QTest::addColumn<QRectF>("topBar");

    const QSize landscape(1024, 768);
    const QSize portrait(768, 1024);
    // The pictures cover the whole screen, whatever the window's size.
    QTest::newRow("full screen, landscape") << 0 << landscape << "Minder_general_fon.jpeg"
                                            << QRectF(0, 0, 1024, 768) << QRectF(14, 11, 996, 44);
    QTest::newRow("full screen, portrait") << 0 << portrait << "IPad_Vuze-Dado-portret_fon.jpeg"
                                           << QRectF(0, 0, 768, 1024) << QRectF(12, 10, 744, 44);
    // The master is inset on its left side only: 320 - 12 = 308.
    QTest::newRow("split master, portrait takes the view's height")
        << 1 << QSize(320, 1004) << "backgroundLandscapeSplitLeft.jpeg" << QRectF(0, 0, 320, 1004)
        << QRectF(12, 10, 308, 44);
    // The mirror case of the master, inset on the right only: 1024 - 14 = 1010.
    QTest::newRow("split detail, landscape")
        << 2 << landscape << "backgroundLandscapeSplitRight.jpeg" << QRectF(0, 0, 1024, 768)
        << QRectF(0, 11, 1010, 44);
    // The background keeps its own 320 by 698 size in a 1024 by 768 view. The view for it still
    // exists, with an empty picture name.
    QTest::newRow("master in popover, landscape clears the picture")
        << 3 << landscape << "" << QRectF(0, 0, 320, 698) << QRectF(0, 11, 320, 44);
    QTest::newRow("popover content takes its popover size")
        << 4 << QSize(320, 480) << "backgroundPopover.jpeg" << QRectF(0, 0, 320, 480)
        << QRectF(0, 0, 320, 44);
    QTest::newRow("form sheet fills the view") << 5 << QSize(540, 620) << "About_fon.jpeg"
                                               << QRectF(0, 0, 540, 620) << QRectF(9, 7, 522, 44);
}

void NavigationTest::roleLaysOutBackgroundAndTopBar()
{
    QFETCH(int, role);
    QFETCH(QSize, size);
    QFETCH(QString, picture);
    QFETCH(QRectF, background);
    QFETCH(QRectF, topBar);

    CountingScreen screen;
    screen.resize(size);
    screen.setControllerType(role);
    screen.setShowNavigationItem(true);
    // Role, size and navigation item are set before the view is loaded, and none of them may start
    // a layout yet.
    QCOMPARE(screen.layouts, 0);
    screen.loadViewIfNeeded();
    // Called directly so that the frames can be checked at once, without waiting for a layout the
    // screen may run by itself after loading.
    screen.refreshGui();

    QVERIFY(screen.backgroundImageView());
    QCOMPARE(screen.backgroundImageView()->imageName(), picture);
    QCOMPARE(screen.backgroundImageView()->frame(), background);
    QCOMPARE(screen.topNavigationItemView()->frame(), topBar);
    QCOMPARE(screen.topNavigationItemView()->titleView(),
             static_cast<QWidget*>(screen.titleLabel()));
    // Only the form sheet hides the bar's own picture.
    QCOMPARE(screen.topNavigationItemView()->hiddenTitleView(), role == 5);
}

// Without a role the screen still places its line with the same side insets as a full screen: 1024
// - 28 = 996 wide in landscape, 768 - 24 = 744 in portrait. Laying out a second time must not
// create a background either.
void NavigationTest::noRoleMakesNoBackgroundAndOnlyPlacesTheRule()
{
    CountingScreen screen;
    screen.resize(1024, 768);
    screen.loadViewIfNeeded();
    screen.refreshGui();
    QCOMPARE(screen.backgroundImageView(), nullptr);
    QCOMPARE(screen.topLineView()->frame(), QRectF(14, 14, 996, 50));
    QCOMPARE(screen.topLineView()->imageName(), QString("horizintalLine.png"));

    screen.resize(768, 1024);
    screen.refreshGui();
    QCOMPARE(screen.topLineView()->frame(), QRectF(12, 12, 744, 50));
    QCOMPARE(screen.backgroundImageView(), nullptr);
}

// Before the view is loaded, setting a role causes no layout. Once loaded, each call lays out
// immediately, even with an unchanged role: the count goes from 1 to 2 for the repeated 0 and to 3
// for the 5.
void NavigationTest::settingTheSameRoleLaysOutAgain()
{
    CountingScreen screen;
    screen.setControllerType(0);
    screen.setControllerType(0);
    QCOMPARE(screen.layouts, 0);

    screen.loadViewIfNeeded();
    // The first layout may arrive through the event loop, so the test waits for it. The exact
    // counts below depend on it having happened.
    QTRY_COMPARE_WITH_TIMEOUT(screen.layouts, 1, 60000);
    screen.setControllerType(0);
    QCOMPARE(screen.layouts, 2);
    screen.setControllerType(5);
    QCOMPARE(screen.layouts, 3);
}

// The top bar takes its width from the background. With no background made yet it gets its
// position and height but a width of 0, and the next layout after a role is set widens it to 996.
void NavigationTest::topBarMadeBeforeAnyBackgroundHasNoWidth()
{
    CountingScreen screen;
    screen.resize(1024, 768);
    screen.setShowNavigationItem(true);
    QCOMPARE(screen.topNavigationItemView()->frame(), QRectF(14, 11, 0, 44));

    screen.setControllerType(0);
    screen.loadViewIfNeeded();
    screen.refreshGui();
    QCOMPARE(screen.topNavigationItemView()->frame().width(), 996.0);
}

void NavigationTest::footerSitsUnderTheWantedPopoverHeight()
{
    CountingScreen screen;
    screen.resize(320, 480);
    screen.setControllerType(UIBaseViewController::kControllerTypePopoverContent);
    // Differs from the view's 320 by 480 on purpose, so that the frames below show which of the
    // two sizes was used.
    screen.setContentSizeForViewInPopover(QSize(300, 400));
    UIImageView* footer = screen.makeFooter();
    screen.loadViewIfNeeded();
    screen.refreshGui();

    const QSizeF picture = footer->imageSize();
    // A missing picture would have an empty size, and the frame check below would then say nothing
    // about the placing.
    QVERIFY(!picture.isEmpty());
    QCOMPARE(footer->imageName(), QString("budgetBottomPopover"));
    // Centred in the wanted width of 300, not the view's 320, with its lower edge 6 above 480. A
    // picture of 200 by 40 would sit at x (300 - 200) / 2 = 50 and y 480 - 40 - 6 = 434.
    QCOMPARE(footer->frame(),
             QRectF(QPointF((300 - picture.width()) / 2, 480 - picture.height() - 6), picture));
    // A popover taller than the screen's own size stretches the background with it.
    QCOMPARE(screen.backgroundImageView()->frame(), QRectF(0, 0, 300, 400));
    UIPopover popover(new QWidget);
    popover.setPopoverContentSize(QSize(300, 700));
    screen.setPopoverController(&popover);
    // The layout has to run again for the popover's height of 700 to replace the wanted 400; the
    // width is 300 in both.
    screen.refreshGui();
    QCOMPARE(screen.backgroundImageView()->frame(), QRectF(0, 0, 300, 700));
}

// The direction is the way the arrow points, so the popover lies on the opposite side: an arrow
// pointing up belongs to a popover below its rectangle.
void NavigationTest::popoverPointsAtItsRectangle_data()
{
    // A negative y counts from the bottom of the screen.
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<int>("permitted");
    QTest::addColumn<int>("direction");
    // Whether the popover fits on that side, so its arrow can reach the rectangle.
    QTest::addColumn<bool>("fits");

    const int any = int(UIPopover::kAnyArrowDirection);
    const int up = int(UIPopover::ArrowDirection::Up);
    const int down = int(UIPopover::ArrowDirection::Down);
    const int left = int(UIPopover::ArrowDirection::Left);
    const int right = int(UIPopover::ArrowDirection::Right);
    QTest::newRow("room below") << QRect(100, 20, 40, 30) << any << up << true;
    // The rectangle starts 50 above the bottom and is 30 high, which leaves 20 below it. The 150
    // high content cannot fit there, so the popover goes above and points down.
    QTest::newRow("no room below") << QRect(100, -50, 40, 30) << any << down << true;
    QTest::newRow("only left allowed") << QRect(100, 20, 40, 30) << left << left << true;
    // Pointing right puts the popover to the left of the rectangle. That needs room for content
    // 200 wide, hence the larger x of 500.
    QTest::newRow("only right allowed") << QRect(500, 100, 40, 30) << right << right << true;
    QTest::newRow("allowed side without room is kept on the screen")
        << QRect(100, -50, 40, 30) << up << up << false;
}

// Presents a popover of a fixed size at the row's rectangle, then compares the arrow with that
// rectangle in global coordinates. The host covers the available screen area, so distances from
// its edges stand for distances from the screen's.
void NavigationTest::popoverPointsAtItsRectangle()
{
    QFETCH(QRect, anchor);
    QFETCH(int, permitted);
    QFETCH(int, direction);
    QFETCH(bool, fits);

    const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget host;
    host.setGeometry(screenArea);
    host.show();
    if (anchor.y() < 0)
        anchor.moveTop(screenArea.height() + anchor.y());
    UIPopover popover(new QWidget, &host);
    popover.setPopoverContentSize(QSize(200, 150));
    popover.presentFromRect(anchor, &host, UIPopover::ArrowDirections(permitted));

    const auto actual = static_cast<UIPopover::ArrowDirection>(direction);
    QCOMPARE(popover.arrowDirection(), actual);
    // Holds for each row, including the one without room: staying on the screen matters more than
    // reaching the rectangle.
    QVERIFY(screenArea.contains(popover.geometry()));
    if (!fits)
        return;
    QCOMPARE(popover.contentRect().size(), QSize(200, 150));
    // Both are relative to the popover, so they can be compared without mapping.
    QCOMPARE(popover.contentViewController()->geometry(), popover.contentRect());
    QVERIFY(!popover.contentRect().intersects(popover.arrowRect()));

    // The arrow's tip touches the anchor's edge, level with its middle.
    const QRect globalAnchor(host.mapToGlobal(anchor.topLeft()), anchor.size());
    // arrowRect() is relative to the popover. Adding the popover's position makes it global, like
    // the anchor.
    const QRect arrow = popover.arrowRect().translated(popover.pos());
    switch (actual) {
    case UIPopover::ArrowDirection::Up:
        // QRect::bottom() is the last row inside, so touching edges differ by one. An anchor at y
        // 20 with height 30 has bottom() 49, and the arrow starts at 50.
        QCOMPARE(arrow.top(), globalAnchor.bottom() + 1);
        // QRect::center() rounds to whole pixels, so two centred rectangles of different size can
        // be one pixel apart.
        QVERIFY(qAbs(arrow.center().x() - globalAnchor.center().x()) <= 1);
        break;
    case UIPopover::ArrowDirection::Down:
        QCOMPARE(arrow.bottom() + 1, globalAnchor.top());
        QVERIFY(qAbs(arrow.center().x() - globalAnchor.center().x()) <= 1);
        break;
    case UIPopover::ArrowDirection::Left:
        QCOMPARE(arrow.left(), globalAnchor.right() + 1);
        QVERIFY(qAbs(arrow.center().y() - globalAnchor.center().y()) <= 1);
        break;
    case UIPopover::ArrowDirection::Right:
        QCOMPARE(arrow.right() + 1, globalAnchor.left());
        QVERIFY(qAbs(arrow.center().y() - globalAnchor.center().y()) <= 1);
        break;
    }
}

// Only a click outside counts as the user's dismissal. The second click and the dismiss() after it
// find the popover closed already and must not report again.
void NavigationTest::clickOutsidePopoverDismissesItAndReportsOnce()
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UIPopover popover(new QWidget, &host);
    popover.setPopoverContentSize(QSize(200, 150));
    QSignalSpy dismissed(&popover, &UIPopover::popoverDidDismiss);

    popover.presentFromRect(QRect(20, 20, 40, 30), &host);
    QVERIFY(QTest::qWaitForWindowExposed(&popover));
    QVERIFY(popover.isPopoverVisible());
    test::saveScreenshot(&popover, "popover");
    // Sent to the native window instead of the widget, so that it takes the same way through Qt as
    // a real click. The point lies inside the 800 by 600 host but far from the popover, which is
    // anchored near the top left.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(700, 500));
    QTRY_VERIFY_WITH_TIMEOUT(!popover.isPopoverVisible(), 60000);
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(700, 500));
    popover.dismiss(false);
    QCOMPARE(dismissed.count(), 1);

    // Shown again and closed from code: no report.
    popover.presentFromRect(QRect(20, 20, 40, 30), &host);
    QVERIFY(popover.isPopoverVisible());
    popover.dismiss(true);
    QVERIFY(!popover.isPopoverVisible());
    QCOMPARE(dismissed.count(), 1);
}

// Uses the dialog presenter directly, without making it the current one. The stack must end up in
// a window-modal QDialog whose parent is the presenting widget, and closing must destroy the stack
// with its screens.
void NavigationTest::dialogPresenterShowsAndClosesTheScreen()
{
    QWidget presenting;
    presenting.resize(800, 600);
    presenting.show();
    auto presenter = std::make_shared<DialogModalPresenter>();
    presenter->setControllerForPresentModal(&presenting);
    QCOMPARE(presenter->controllerForPresentModal(), &presenting);

    auto* stack = new NavigationController(titledScreen("Root"));
    QPointer<UIBaseViewController> root = stack->topViewController();
    QPointer<QWidget> guarded = stack;
    presenter->presentModal(stack, nullptr, true);
    // window() gives the top-level widget around the stack. The cast yields null if that is not a
    // dialog, for instance when the stack was shown as a window of its own.
    auto* dialog = qobject_cast<QDialog*>(stack->window());
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), &presenting);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);

    QWidget stranger;
    // A widget that was never presented is refused with false, and the open presentation stays
    // available for the next call.
    QVERIFY(!presenter->dismissModal(&stranger, false));
    // The root of the presented stack closes the whole presentation.
    QVERIFY(presenter->dismissModal(root, true));
    QTRY_VERIFY_WITH_TIMEOUT(guarded.isNull(), 60000);
    // Needs no wait of its own, since the root has to be gone once the stack that held it is.
    QVERIFY(root.isNull());
}

// Supplies main() with an application object and runs the slots. The moc file is included after it
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
