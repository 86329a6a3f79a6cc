/*
 * Tests the screen that turns a picked picture into a square icon, by driving its source menu,
 * gestures and bar buttons and reading back the rectangles, signals and pixels that result. init()
 * swaps the camera check and the file chooser for stubs that read m_camera and m_answer, so a test
 * sets those members before the menu needs them. pushMaker() then puts a fresh maker on a new
 * navigation stack. A picture arrives either through the menu and the stub chooser or straight
 * through the maker's picking-finished method. cleanup() removes the stack and the stubs again.
 */
#include "foundation/Strings.h"
#include "support/TestDocuments.h"
#include "ui/kit/ImagePickerController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/SelectorView.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIIconPickerViewController.h"
#include "ui/kit/UIPopover.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

using Source = ImagePickerController::SourceType;

// One solid colour will do, because the tests that use it compare sizes, rectangles and null
// images, not pixels.
QImage picture(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Titles keep the menu's order and separators are left out, so a test can compare the whole list
// at once.
QStringList menuTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            titles.append(action->text());
    }
    return titles;
}

QPointF centre(const QRectF& rect)
{
    return rect.center();
}

} // namespace

// Qt Test runs init() and cleanup() around each test, and around each row where a _data slot
// supplies rows, so stack, files and stub settings start fresh.
class IconMakerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sourceMenuListsTheSourcesTheMachineHas_data();
    void sourceMenuListsTheSourcesTheMachineHas();
    void chosenPictureFillsThePictureAreaWhileThePopoverStepsAside();
    void unreadablePickIsACancelledPicker_data();
    void unreadablePickIsACancelledPicker();
    void pinchAndSpreadStopAtTheLimits_data();
    void pinchAndSpreadStopAtTheLimits();
    void dragStopsAtThePictureEdge_data();
    void dragStopsAtThePictureEdge();
    void untouchedSquareOfAFillingPictureCutsItsSideInPixels();
    void cancelAndSelectPopTheMaker();

private:
    UIIconPickerViewController* pushMaker();
    // Picks `file` through the menu's first source.
    void pickFile(const std::optional<QString>& file);

    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<NavigationController> m_stack;
    // A QPointer turns null if the maker is destroyed along with its stack, so it cannot dangle
    // between tests.
    QPointer<UIIconPickerViewController> m_maker;
    bool m_camera = false;
    // The sources the stub chooser was asked for, in order; an empty list shows that the chooser
    // was not reached.
    QList<Source> m_asked;
    // What the stub chooser hands back. An empty optional stands for a chooser closed without a
    // file.
    std::optional<QString> m_answer;
};

void IconMakerTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    m_camera = false;
    m_asked.clear();
    m_answer.reset();
    // The flag is read when the check is called, not now, so a test can still set m_camera after
    // init() has run.
    ImagePickerController::setCameraCheck([this] { return m_camera; });
    ImagePickerController::setFileChooser(
        [this](Source source, QWidget* /*parent*/, ImagePickerController::Done done) {
            // The answer is given before the chooser returns, so a test can check the outcome
            // right after triggering the menu entry.
            m_asked.append(source);
            done(m_answer);
        });
}

void IconMakerTest::cleanup()
{
    // The stack goes first, while the stubs its screens may call are still in place. The stubs are
    // dropped next because they capture this test object, or a test's local variables.
    m_stack.reset();
    ImagePickerController::setCameraCheck({});
    ImagePickerController::setFileChooser({});
    PopoverController::clear();
    m_files.reset();
    m_documents.reset();
}

UIIconPickerViewController* IconMakerTest::pushMaker()
{
    // Assigning the new stack destroys the one before it, which lets a test call this more than
    // once.
    m_stack = std::make_unique<NavigationController>(new UIBaseViewController);
    m_stack->resize(320, 500);
    m_stack->show();
    m_maker = new UIIconPickerViewController;
    m_stack->pushViewController(m_maker, false);
    return m_maker;
}

void IconMakerTest::pickFile(const std::optional<QString>& file)
{
    m_answer = file;
    m_maker->showImageMenu();
    QVERIFY(m_maker->sourceMenu());
    // The first entry is the photo library. Triggering it runs the stub chooser, which passes on
    // the answer stored above.
    m_maker->sourceMenu()->actions().first()->trigger();
}

void IconMakerTest::sourceMenuListsTheSourcesTheMachineHas_data()
{
    QTest::addColumn<bool>("camera");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("sources");
    const QStringList photos{Strings::text("PhotoLibrarySourceTitle"),
                             Strings::text("SavedPhotosAlbumSourceTitle")};
    const QStringList photoSources{"UIImagePickerControllerSourceTypePhotoLibrary",
                                   "UIImagePickerControllerSourceTypeSavedPhotosAlbum"};
    // Cancel has a title but no source, so titles run one longer than sources: three against two
    // here, four against three with a camera.
    QTest::newRow("no video input")
        << false << photos + QStringList{Strings::text("CancelButtonTitle")} << photoSources;
    QTest::newRow("video input") << true
                                 << photos + QStringList{Strings::text("CameraSourceTitle"),
                                                         Strings::text("CancelButtonTitle")}
                                 << photoSources +
                                        QStringList{"UIImagePickerControllerSourceTypeCamera"};
}

void IconMakerTest::sourceMenuListsTheSourcesTheMachineHas()
{
    QFETCH(bool, camera);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, sources);
    // Set before the maker is pushed, because the menu opens by itself and lists the camera
    // according to this flag.
    m_camera = camera;
    UIIconPickerViewController* maker = pushMaker();
    QVERIFY(!maker->firstLoad());
    QVERIFY(m_stack->isToolbarHidden());

    // The menu opens by itself once the screen has settled.
    QTRY_VERIFY_WITH_TIMEOUT(maker->sourceMenu(), 60000);
    QCOMPARE(menuTitles(maker->sourceMenu()), titles);
    QCOMPARE(maker->pickerSources(), sources);

    // Closing it without a choice is Cancel: the toolbar comes, nothing is picked yet.
    maker->sourceMenu()->close();
    // Polled with the event loop running, since the toolbar need not be there yet when close()
    // returns.
    QTRY_VERIFY_WITH_TIMEOUT(!m_stack->isToolbarHidden(), 60000);
    QVERIFY(m_asked.isEmpty());
    QVERIFY(!maker->selectItem()->isEnabled());
    QVERIFY(!maker->selectorView()->isUserInteractionEnabled());
    QCOMPARE(m_stack->topViewController(), maker);
}

// The chooser is replaced by one that notes the popover's visibility at the moment of choosing;
// the popover must be visible before and after, but hidden in between.
void IconMakerTest::chosenPictureFillsThePictureAreaWhileThePopoverStepsAside()
{
    UIIconPickerViewController* maker = pushMaker();
    auto anchor = std::make_unique<QWidget>();
    anchor->resize(400, 400);
    anchor->show();
    auto* popover = new PopoverController(new QLabel(QStringLiteral("editor")), anchor.get());
    popover->presentPopoverFromRect(QRect(10, 10, 20, 20), anchor.get());
    // Stays empty if the chooser is not called, so the later comparison with false also proves
    // that it ran.
    std::optional<bool> popoverShownWhileChoosing;
    const QString file = m_files->filePath(QStringLiteral("landscape.png"));
    QVERIFY(picture(QSize(400, 300)).save(file));
    ImagePickerController::setFileChooser(
        [&](Source source, QWidget* /*parent*/, ImagePickerController::Done done) {
            m_asked.append(source);
            popoverShownWhileChoosing = popover->isPopoverVisible();
            done(file);
        });

    maker->showImageMenu();
    QVERIFY(maker->sourceMenu());
    QVERIFY(popover->isPopoverVisible());
    maker->sourceMenu()->actions().at(1)->trigger();
    QCOMPARE(m_asked, QList<Source>{Source::SavedPhotosAlbum});
    QCOMPARE(popoverShownWhileChoosing, std::optional<bool>(false));
    QVERIFY(popover->isPopoverVisible());

    // A landscape picture stays landscape, cut to the area's width and the shape turned.
    QCOMPARE(maker->image().size(), QSize(416, 320));
    SelectorView* selector = maker->selectorView();
    QCOMPARE(selector->getClipRect().width(), 320.0);
    // The 416 by 320 picture is shrunk to 320 wide, a factor of 320 / 416, which makes it about
    // 246.15 high. The square takes that shorter side.
    QCOMPARE(selector->getClipRect().height(), 320.0 * 320.0 / 416.0);
    QCOMPARE(selector->selectedRect().height(), selector->getClipRect().height());
    QVERIFY(selector->getClipRect().contains(selector->selectedRect()));
    QVERIFY(selector->isUserInteractionEnabled());
    QVERIFY(maker->selectItem()->isEnabled());
}

void IconMakerTest::unreadablePickIsACancelledPicker_data()
{
    // Holds a kind and not a path, because the rows are built before init() creates the temporary
    // directory; the test writes the file itself.
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file named as a picture") << "text";
    QTest::newRow("picture over the allocation limit") << "large";
    QTest::newRow("chooser cancelled") << "none";
}

void IconMakerTest::unreadablePickIsACancelledPicker()
{
    QFETCH(QString, kind);
    UIIconPickerViewController* maker = pushMaker();
    // Must listen before the pick, as the signal is sent while pickFile() is still running.
    QSignalSpy icons(maker, &UIIconPickerViewController::iconSelected);
    const int limit = QImageReader::allocationLimit();
    std::optional<QString> file;
    if (kind == QLatin1String("text")) {
        file = m_files->filePath(QStringLiteral("notes.png"));
        // Closed at the end of this branch, so the text is on disk before the maker tries to read
        // it.
        QFile text(*file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("These are not pixels.\n");
    } else if (kind == QLatin1String("large")) {
        file = m_files->filePath(QStringLiteral("large.png"));
        QVERIFY(picture(QSize(1024, 1024)).save(*file));
        // The limit is in megabytes. 1024 x 1024 pixels of 4 bytes need 4 MB, so decoding is
        // refused although the file itself is a valid picture.
        QImageReader::setAllocationLimit(1);
    }

    pickFile(file);
    // The limit holds for the whole process. It is restored before the checks because a failed
    // check leaves the function at once and would pass the low limit on to later tests.
    QImageReader::setAllocationLimit(limit);

    QCOMPARE(icons.size(), 1);
    // The signal's second argument is the icon; a null image means that nothing was chosen.
    QVERIFY(icons.first().at(1).value<QImage>().isNull());
    QVERIFY(maker->image().isNull());
    QVERIFY(!maker->selectItem()->isEnabled());
    QCOMPARE(m_stack->topViewController(), maker);
}

void IconMakerTest::pinchAndSpreadStopAtTheLimits_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QString>("gesture");
    // For touch, the change in the distance between the fingers; for the wheel, the vertical angle
    // delta, where one notch is 120.
    QTest::addColumn<double>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pinch below 60") << QSize(300, 400) << "touch" << -290.0 << "minimum";
    QTest::newRow("spread, clip narrower than high")
        << QSize(300, 400) << "touch" << 300.0 << "clip width";
    QTest::newRow("spread, clip lower than wide")
        << QSize(400, 300) << "touch" << 300.0 << "clip height";
    // Three notches take 30 off the side, so a notch is worth 10 points. At that rate the -12000
    // of the next row asks for 1000 points less and must stop at the minimum.
    QTest::newRow("wheel, three notches in") << QSize(300, 400) << "wheel" << -360.0 << "minus 30";
    QTest::newRow("wheel beyond the minimum")
        << QSize(300, 400) << "wheel" << -12000.0 << "minimum";
}

void IconMakerTest::pinchAndSpreadStopAtTheLimits()
{
    QFETCH(QSize, pictureSize);
    QFETCH(QString, gesture);
    QFETCH(double, change);
    QFETCH(QString, expected);
    UIIconPickerViewController* maker = pushMaker();
    // Handing the picture over directly skips the menu and the chooser, which these rows do not
    // test.
    maker->imagePickerControllerDidFinishPickingImage(picture(pictureSize));
    SelectorView* selector = maker->selectorView();
    const QRectF clip = selector->getClipRect();
    const double before = selector->selectedRect().width();

    const QPoint middle = centre(selector->selectedRect()).toPoint();
    if (gesture == QLatin1String("touch")) {
        // Fingers 300 points apart move symmetrically by half the change each, in two steps.
        static QPointingDevice* device = QTest::createTouchDevice();
        // int() cuts towards zero, so both fingers stay equally far from the middle. With a change
        // of -290 the offsets go from 150 to 77 (from 77.5) to 5, and the distance from 300 to 154
        // to 10.
        const auto finger = [middle](double offset) { return middle + QPoint(int(offset), 0); };
        const double start = 150;
        // The temporary sequence sends its event when the statement ends, so press, the two moves
        // and release arrive as four separate events.
        QTest::touchEvent(selector, device).press(0, finger(-start)).press(1, finger(start));
        QTest::touchEvent(selector, device)
            .move(0, finger(-start - change / 4))
            .move(1, finger(start + change / 4));
        QTest::touchEvent(selector, device)
            .move(0, finger(-start - change / 2))
            .move(1, finger(start + change / 2));
        QTest::touchEvent(selector, device)
            .release(0, finger(-start - change / 2))
            .release(1, finger(start + change / 2));
        // Release has to forget the starting points, or the next gesture would be measured from
        // old ones.
        QVERIFY(selector->touchBeginPoints().isEmpty());
    } else {
        QWheelEvent wheel(QPointF(middle), selector->mapToGlobal(QPointF(middle)), QPoint(),
                          QPoint(0, int(change)), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(selector, &wheel);
    }

    double side = 0;
    if (expected == QLatin1String("minimum"))
        side = SelectorView::kMinimumSide;
    else if (expected == QLatin1String("clip width"))
        side = clip.width();
    else if (expected == QLatin1String("clip height"))
        side = clip.height();
    else
        side = before - 30;
    // Limits are checked against the clip taken before the gesture, and width and height
    // separately, so the selection must remain a square inside the picture.
    const QRectF square = selector->selectedRect();
    QCOMPARE(square.width(), side);
    QCOMPARE(square.height(), side);
    QVERIFY(clip.contains(square));
}

void IconMakerTest::dragStopsAtThePictureEdge_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::newRow("up and left") << QPoint(-1000, -1000);
    QTest::newRow("down and right") << QPoint(1000, 1000);
}

// Drags much further than the picture is large and expects the square to stop with its corner
// exactly on the picture's corner.
void IconMakerTest::dragStopsAtThePictureEdge()
{
    QFETCH(QPoint, move);
    UIIconPickerViewController* maker = pushMaker();
    // A landscape picture leaves the square room to move both ways.
    maker->imagePickerControllerDidFinishPickingImage(picture(QSize(400, 300)));
    SelectorView* selector = maker->selectorView();
    const QRectF clip = selector->getClipRect();
    // Smaller first, so the square can travel in both directions.
    QWheelEvent wheel(QPointF(), QPointF(), QPoint(), QPoint(0, -1200), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Ten notches take about 100 points off a side of about 246. Unshrunk, the square would fill
    // the clip's height and could not move up or down.
    QApplication::sendEvent(selector, &wheel);
    const double side = selector->selectedRect().width();

    const QPoint start = centre(selector->selectedRect()).toPoint();
    QTest::mousePress(selector, Qt::LeftButton, {}, start);
    QTest::mouseMove(selector, start + move / 2);
    QTest::mouseMove(selector, start + move);
    QTest::mouseRelease(selector, Qt::LeftButton, {}, start + move);

    const QRectF square = selector->selectedRect();
    // The side was read after the wheel event, so this shows that dragging moves the square
    // without resizing it.
    QCOMPARE(square.width(), side);
    if (move.x() < 0)
        QCOMPARE(square.topLeft(), clip.topLeft());
    else
        QCOMPARE(square.bottomRight(), clip.bottomRight());
}

void IconMakerTest::untouchedSquareOfAFillingPictureCutsItsSideInPixels()
{
    UIIconPickerViewController* maker = pushMaker();
    // The area's own shape: green above the square, red and blue side by side below it.
    const QSize area = UIIconPickerViewController::kImageFrame.size();
    QImage image(area, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            // Rows 0 to 48 are green and the square starts at row 49, so a cut that began one row
            // too high would show green in the icon's top corners.
            if (y < 49)
                image.setPixelColor(x, y, Qt::green);
            else if (x >= area.width() / 2)
                image.setPixelColor(x, y, Qt::blue);
        }
    }
    maker->imagePickerControllerDidFinishPickingImage(image);
    const QRectF square = maker->selectorView()->selectedRect();
    QCOMPARE(square, QRectF(0, 49, 320, 320));

    // The picture already has the area's size, so a point is a pixel. Icon pixel (319, 0) comes
    // from picture pixel (319, 49), in the blue right half, and (0, 319) from (0, 368), in the red
    // left half.
    const QImage icon = maker->cutIcon();
    QCOMPARE(icon.size(), QSize(320, 320));
    QCOMPARE(icon.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(icon.pixelColor(319, 0), QColor(Qt::blue));
    QCOMPARE(icon.pixelColor(0, 319), QColor(Qt::red));
}

void IconMakerTest::cancelAndSelectPopTheMaker()
{
    for (const bool select : {false, true}) {
        UIIconPickerViewController* maker = pushMaker();
        maker->imagePickerControllerDidFinishPickingImage(picture(QSize(300, 400)));
        // Created after the picture is handed over, so the count below covers just the button
        // click.
        QSignalSpy icons(maker, &UIIconPickerViewController::iconSelected);
        if (select)
            maker->selectItem()->button()->click();
        else
            maker->cancelItem()->button()->click();
        QCOMPARE(icons.size(), 1);
        // Both buttons send the signal once; the image is null for Cancel and filled for Select.
        QCOMPARE(icons.first().at(1).value<QImage>().isNull(), !select);
        // Compares the pointer without following it, so the check does not depend on the popped
        // maker still existing.
        QVERIFY(m_stack->topViewController() != maker);
    }
}

QTEST_MAIN(IconMakerTest)
#include "tst_iconmaker.moc"
