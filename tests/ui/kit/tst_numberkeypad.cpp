/*
 * Drives the on-screen number keypad through its two pads, the simple one and the calculator one,
 * and checks geometry, pictures, key tags, switching and typed keys. A click on a key travels from
 * the button through the keypad to its delegate, where a recording delegate stores the tag that
 * the test then compares. Typed keys take the same path, or go on to the parent widget when the
 * keypad has no use for them. The region decides which separator is shown and accepted, and it is
 * a process-wide setting, so it is put back to en_US before a test or data row runs and must be
 * set before the keypad is built.
 */
#include "support/Screenshots.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UICustomKeyboardDelegate.h"
#include "ui/kit/UIThemeButton.h"

#include <QtTest>

#include <unicode/locid.h>

#include <memory>

using namespace dorvask;

namespace {

// Stands in for the keypad's user and remembers the clicks it is told of. It is a QObject too,
// which lets its destruction be noticed: keysWithoutDelegateDoNothing destroys one and expects the
// keypad's delegate pointer to be null afterwards.
class RecordingKeyboardDelegate : public QObject, public UICustomKeyboardDelegate
{
public:
    // Both lists grow together, so the same index in senders and tags describes the same click.
    void customKeyboardItemClick(UICustomKeyboard* keyboard, int tag) override
    {
        senders.append(keyboard);
        tags.append(tag);
    }

    QList<UICustomKeyboard*> senders;
    QList<int> tags;
};

// Qt and ICU keep separate default locales, so both are changed; otherwise code asking one library
// would see a different region than code asking the other. The defaults hold for the whole process
// and stay until the next call.
void setRegion(const char* name)
{
    QLocale::setDefault(QLocale(QLatin1String(name)));
    // ICU functions return early when the status handed in already holds a failure, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
}

// Hears the keystrokes the keypad passes on to its owner.
class KeystrokeOwner : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt offers a key event to the parent when the child ignores it, so a key lands in this list
    // only if the keypad did not accept it. The base class is not called, and the event ends here.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// The tags are sorted so that the result does not depend on the order in which the keypad lists
// its buttons. Duplicates are kept, so a tag shown twice would make the comparison with tagRange
// fail.
QList<int> tagsOf(const UICustomKeyboard& keypad, const QList<UIThemeButton*>& keys)
{
    QList<int> tags;
    for (const UIThemeButton* key : keys)
        tags.append(keypad.tagOfKey(key));
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Both ends are included: tagRange(0, 13) holds 14 tags. A last below first gives an empty list.
QList<int> tagRange(int first, int last)
{
    QList<int> tags;
    for (int tag = first; tag <= last; ++tag)
        tags.append(tag);
    return tags;
}

} // namespace

// Qt Test runs the private slots as tests, and one with a _data partner once for each row of that
// partner's table.
class TstNumberKeypad : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keypadIsAlwaysFixedSizeAtTheFrameOrigin_data();
    void keypadIsAlwaysFixedSizeAtTheFrameOrigin();
    void everyKeySitsWhereItsPadPutsItAndSendsItsTag_data();
    void everyKeySitsWhereItsPadPutsItAndSendsItsTag();
    void separatorKeyShowsTheRegionsSeparatorAndSendsTen_data();
    void separatorKeyShowsTheRegionsSeparatorAndSendsTen();
    void disabledSeparatorAndSignKeysIgnoreClicks();
    void switchingPadsShowsOnlyThatPadsKeys();
    void keysWithoutDelegateDoNothing();
    void keystrokesClickTheKeysTheyStandFor_data();
    void keystrokesClickTheKeysTheyStandFor();
};

// Runs before each test and each data row. Without it, a row that switched to de_DE would leave
// its comma separator to the tests after it.
void TstNumberKeypad::init()
{
    setRegion("en_US");
}

void TstNumberKeypad::keypadIsAlwaysFixedSizeAtTheFrameOrigin_data()
{
    QTest::addColumn<QRectF>("frame");
    // A null rectangle still has an origin of (0, 0), so even here the keypad must come out at 320
    // by 216.
    QTest::newRow("empty frame") << QRectF();
    QTest::newRow("larger frame") << QRectF(10, 20, 500, 400);
    QTest::newRow("smaller frame") << QRectF(5, 40, 100, 30);
}

// Only the origin of the frame counts, both in the constructor and in setFrame. A 500 by 400 frame
// at (10, 20) gives a keypad of 320 by 216 at (10, 20).
void TstNumberKeypad::keypadIsAlwaysFixedSizeAtTheFrameOrigin()
{
    QFETCH(QRectF, frame);
    UICustomKeyboard keypad(frame);
    QCOMPARE(keypad.geometry(), QRect(frame.topLeft().toPoint(), QSize(320, 216)));
    // Other tests lean on these starting values: with two decimal places and negatives allowed,
    // the separator and sign keys are enabled without further setup.
    QCOMPARE(keypad.keyboardLayout(), UICustomKeyboard::kLayoutSimple);
    QCOMPARE(keypad.decimalPlaces(), 2);
    QVERIFY(keypad.allowNegative());

    keypad.setFrame(QRectF(3, 4, 50, 50));
    QCOMPARE(keypad.geometry(), QRect(3, 4, 320, 216));
}

// Keys leave a gap of one unit between them. The simple pad has columns 80 apart and rows 54
// apart, starting at y 1, so key 5 in the second column and row sits at (80, 1 + 54). A key
// spanning two cells also covers the gap: done is 79 + 1 + 79 = 159 wide and sign is 53 + 1 + 53 =
// 107 high.
void TstNumberKeypad::everyKeySitsWhereItsPadPutsItAndSendsItsTag_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QString>("picture");

    const int simple = UICustomKeyboard::kLayoutSimple;
    const int calc = UICustomKeyboard::kLayoutCalculator;
    QTest::newRow("simple 1") << simple << 1 << QRect(0, 1, 79, 53) << "button1";
    QTest::newRow("simple 3") << simple << 3 << QRect(160, 1, 79, 53) << "button3";
    QTest::newRow("simple 5") << simple << 5 << QRect(80, 55, 79, 53) << "button5";
    QTest::newRow("simple 7") << simple << 7 << QRect(0, 109, 79, 53) << "button7";
    QTest::newRow("simple 9") << simple << 9 << QRect(160, 109, 79, 53) << "button9";
    QTest::newRow("simple separator") << simple << 10 << QRect(0, 163, 79, 53) << "dot";
    QTest::newRow("simple 0") << simple << 0 << QRect(80, 163, 79, 53) << "button0";
    QTest::newRow("simple done") << simple << 11 << QRect(160, 163, 159, 53) << "done";
    QTest::newRow("simple delete") << simple << 12 << QRect(240, 1, 79, 53) << "backButton";
    QTest::newRow("simple sign") << simple << 13 << QRect(240, 55, 79, 107) << "sign";

    // The calculator pad fits five columns 64 apart into the same 320. The operators take the
    // first one, which moves the digits one column to the right: key 1 starts at x 64 here instead
    // of 0.
    QTest::newRow("calc add") << calc << 14 << QRect(0, 1, 63, 53) << "calcPlus";
    QTest::newRow("calc subtract") << calc << 15 << QRect(0, 55, 63, 53) << "calcMinus";
    QTest::newRow("calc multiply") << calc << 16 << QRect(0, 109, 63, 53) << "calcMult";
    QTest::newRow("calc divide") << calc << 17 << QRect(0, 163, 63, 53) << "calcDiv";
    QTest::newRow("calc 1") << calc << 1 << QRect(64, 1, 63, 53) << "calc1";
    QTest::newRow("calc 3") << calc << 3 << QRect(192, 1, 63, 53) << "calc3";
    QTest::newRow("calc 5") << calc << 5 << QRect(128, 55, 63, 53) << "calc5";
    QTest::newRow("calc 7") << calc << 7 << QRect(64, 109, 63, 53) << "calc7";
    QTest::newRow("calc 9") << calc << 9 << QRect(192, 109, 63, 53) << "calc9";
    QTest::newRow("calc separator") << calc << 10 << QRect(64, 163, 63, 53) << "calcDot";
    QTest::newRow("calc 0") << calc << 0 << QRect(128, 163, 63, 53) << "calc0";
    QTest::newRow("calc done") << calc << 11 << QRect(192, 163, 127, 53) << "calcDone";
    QTest::newRow("calc delete") << calc << 12 << QRect(256, 1, 63, 53) << "calcBack";
    QTest::newRow("calc sign") << calc << 13 << QRect(256, 55, 63, 53) << "calcSign";
    QTest::newRow("calc equals") << calc << 18 << QRect(256, 109, 63, 53) << "calcResult";
}

// Looks the key up by pad and tag, then checks its place, its pictures and what a click on it
// reports.
void TstNumberKeypad::everyKeySitsWhereItsPadPutsItAndSendsItsTag()
{
    QFETCH(int, layout);
    QFETCH(int, tag);
    QFETCH(QRect, frame);
    QFETCH(QString, picture);

    UICustomKeyboard keypad;
    RecordingKeyboardDelegate delegate;
    keypad.setDelegate(&delegate);
    keypad.setKeyboardLayout(layout);
    keypad.show();

    UIThemeButton* key = keypad.key(layout, tag);
    // Ends the row here when the pad has no such key, before the pointer is used.
    QVERIFY(key);
    QCOMPARE(key->geometry(), frame);
    // The table holds only the stem of the file name, so "calc5" stands for calc5Normal.png and
    // calc5Highlighted.png.
    QCOMPARE(key->backgroundPicture(UIThemeButton::State::Normal).name,
             picture + QStringLiteral("Normal.png"));
    QCOMPARE(key->backgroundPicture(UIThemeButton::State::Highlighted).name,
             picture + QStringLiteral("Highlighted.png"));

    QTest::mouseClick(key, Qt::LeftButton);
    // Comparing whole lists also catches a click reported twice, not just a wrong tag.
    QCOMPARE(delegate.tags, QList<int>{tag});
    QCOMPARE(delegate.senders, QList<UICustomKeyboard*>{&keypad});
}

void TstNumberKeypad::separatorKeyShowsTheRegionsSeparatorAndSendsTen_data()
{
    QTest::addColumn<QByteArray>("region");
    QTest::addColumn<QString>("simplePicture");
    QTest::addColumn<QString>("calculatorPicture");
    QTest::newRow("dot region") << QByteArray("en_US") << "dot"
                                << "calcDot";
    QTest::newRow("comma region") << QByteArray("de_DE") << "comma"
                                  << "calcComma";
}

// The picture follows the region but the tag does not: the delegate gets 10 for a dot and for a
// comma, so it need not know which one was shown.
void TstNumberKeypad::separatorKeyShowsTheRegionsSeparatorAndSendsTen()
{
    QFETCH(QByteArray, region);
    QFETCH(QString, simplePicture);
    QFETCH(QString, calculatorPicture);
    // Comes before the keypad is constructed, so that the keypad is built under the region of this
    // row.
    setRegion(region.constData());

    UICustomKeyboard keypad;
    RecordingKeyboardDelegate delegate;
    keypad.setDelegate(&delegate);
    keypad.show();
    const QList<std::pair<int, QString>> pads = {
        {UICustomKeyboard::kLayoutSimple, simplePicture},
        {UICustomKeyboard::kLayoutCalculator, calculatorPicture},
    };
    for (const auto& [layout, picture] : pads) {
        keypad.setKeyboardLayout(layout);
        UIThemeButton* separator = keypad.key(layout, UICustomKeyboard::kTagSeparator);
        QCOMPARE(separator->backgroundPicture(UIThemeButton::State::Normal).name,
                 picture + QStringLiteral("Normal.png"));
        QCOMPARE(separator->backgroundPicture(UIThemeButton::State::Highlighted).name,
                 picture + QStringLiteral("Highlighted.png"));
        QTest::mouseClick(separator, Qt::LeftButton);
    }
    // The extra parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments.
    QCOMPARE(delegate.tags, (QList<int>{10, 10}));
}

// The two settings are made once on the keypad and must hold on both pads, whichever is showing
// when they are set.
void TstNumberKeypad::disabledSeparatorAndSignKeysIgnoreClicks()
{
    UICustomKeyboard keypad;
    RecordingKeyboardDelegate delegate;
    keypad.setDelegate(&delegate);
    keypad.show();

    keypad.setDecimalPlaces(0);
    keypad.setAllowNegative(false);
    for (int layout : {UICustomKeyboard::kLayoutSimple, UICustomKeyboard::kLayoutCalculator}) {
        keypad.setKeyboardLayout(layout);
        for (int tag : {UICustomKeyboard::kTagSeparator, UICustomKeyboard::kTagSign}) {
            QVERIFY(!keypad.key(layout, tag)->isEnabled());
            QTest::mouseClick(keypad.key(layout, tag), Qt::LeftButton);
        }
        // An ordinary key is clicked as well, to show that the pad still reports clicks and that
        // the silence of the other two comes from their being disabled.
        QTest::mouseClick(keypad.key(layout, 7), Qt::LeftButton);
    }
    QCOMPARE(delegate.tags, (QList<int>{7, 7}));

    keypad.setDecimalPlaces(4);
    keypad.setAllowNegative(true);
    QCOMPARE(keypad.decimalPlaces(), 4);
    QVERIFY(keypad.allowNegative());
    for (int layout : {UICustomKeyboard::kLayoutSimple, UICustomKeyboard::kLayoutCalculator}) {
        keypad.setKeyboardLayout(layout);
        QTest::mouseClick(keypad.key(layout, UICustomKeyboard::kTagSeparator), Qt::LeftButton);
        QTest::mouseClick(keypad.key(layout, UICustomKeyboard::kTagSign), Qt::LeftButton);
    }
    // The first two entries are left from the disabled round. Enabling adds separator and sign
    // once per pad, in the order of the loops.
    QCOMPARE(delegate.tags, (QList<int>{7, 7, 10, 13, 10, 13}));
}

void TstNumberKeypad::switchingPadsShowsOnlyThatPadsKeys()
{
    UICustomKeyboard keypad;
    keypad.show();
    test::saveScreenshot(&keypad, QStringLiteral("keypad-simple"));
    // Kept as pointers, so that the end of the test can tell whether the same buttons come back.
    const QList<UIThemeButton*> simpleKeys = keypad.shownKeys();
    QCOMPARE(simpleKeys.size(), 14);
    QCOMPARE(tagsOf(keypad, simpleKeys), tagRange(0, 13));

    keypad.setKeyboardLayout(UICustomKeyboard::kLayoutCalculator);
    // Compares with the plain number on purpose of the check: a changed value of the constant
    // would show up here.
    QCOMPARE(keypad.keyboardLayout(), 1);
    // Tags 14 to 18, the four operators and equals, exist on this pad only, which makes 19 keys
    // against 14.
    QCOMPARE(tagsOf(keypad, keypad.shownKeys()), tagRange(0, 18));
    QCOMPARE(keypad.shownKeys().size(), 19);
    test::saveScreenshot(&keypad, QStringLiteral("keypad-calculator"));

    // Any layout other than 0 is the calculator pad; asking again changes nothing.
    keypad.setKeyboardLayout(UICustomKeyboard::kLayoutCalculator);
    QCOMPARE(keypad.shownKeys().size(), 19);

    keypad.setKeyboardLayout(UICustomKeyboard::kLayoutSimple);
    // Equal pointers in equal order mean that switching away and back reuses the buttons instead
    // of building new ones.
    QCOMPARE(keypad.shownKeys(), simpleKeys);
    QCOMPARE(keypad.keys(UICustomKeyboard::kLayoutSimple), simpleKeys);
}

void TstNumberKeypad::keysWithoutDelegateDoNothing()
{
    UICustomKeyboard keypad;
    keypad.show();
    // Nothing to hear the key: it must simply be swallowed.
    QTest::mouseClick(keypad.key(UICustomKeyboard::kLayoutSimple, 5), Qt::LeftButton);

    // Held on the heap so that it can be destroyed while the keypad still lives. The keypad gets a
    // plain pointer and the test stays the owner.
    auto delegate = std::make_unique<RecordingKeyboardDelegate>();
    keypad.setDelegate(delegate.get());
    QTest::mouseClick(keypad.key(UICustomKeyboard::kLayoutSimple, 5), Qt::LeftButton);
    QCOMPARE(delegate->tags, QList<int>{5});

    // A delegate that went away is not called.
    delegate.reset();
    QCOMPARE(keypad.delegate(), nullptr);
    // There is nothing left to compare; the click passes if it does not reach the destroyed
    // delegate.
    QTest::mouseClick(keypad.key(UICustomKeyboard::kLayoutSimple, 5), Qt::LeftButton);
}

// A keystroke can end in three ways. It clicks a key (one tag, not passed on), it is swallowed (no
// tag, not passed on), or it goes to the owner (no tag, passed on). Enum values are cast to int
// because the type of a value must match the type of its column.
void TstNumberKeypad::keystrokesClickTheKeysTheyStandFor_data()
{
    QTest::addColumn<QByteArray>("region");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("decimalPlaces");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<bool>("passedOn");

    const QByteArray en("en_US");
    const int simple = UICustomKeyboard::kLayoutSimple;
    const int calc = UICustomKeyboard::kLayoutCalculator;
    const int none = Qt::NoModifier;
    const int pad = Qt::KeypadModifier;
    QTest::newRow("digit") << en << simple << 2 << int(Qt::Key_7) << "7" << none << QList<int>{7}
                           << false;
    QTest::newRow("number pad digit")
        << en << calc << 2 << int(Qt::Key_0) << "0" << pad << QList<int>{0} << false;
    QTest::newRow("Return is done")
        << en << calc << 2 << int(Qt::Key_Return) << "\r" << none << QList<int>{11} << false;
    QTest::newRow("number pad Enter is done")
        << en << simple << 2 << int(Qt::Key_Enter) << "\r" << pad << QList<int>{11} << false;
    QTest::newRow("Backspace deletes")
        << en << calc << 2 << int(Qt::Key_Backspace) << "\b" << none << QList<int>{12} << false;
    QTest::newRow("dot") << en << calc << 2 << int(Qt::Key_Period) << "." << none << QList<int>{10}
                         << false;
    // The region decides here: a comma clicks the separator under de_DE, while the next row
    // expects the same key to go to the owner under en_US.
    QTest::newRow("German comma") << QByteArray("de_DE") << calc << 2 << int(Qt::Key_Comma) << ","
                                  << pad << QList<int>{10} << false;
    QTest::newRow("English comma passed on")
        << en << calc << 2 << int(Qt::Key_Comma) << "," << none << QList<int>{} << true;
    QTest::newRow("plus") << en << calc << 2 << int(Qt::Key_Plus) << "+" << none << QList<int>{14}
                          << false;
    // The simple pad has no key with tag 14, so the keystroke is left to the owner.
    QTest::newRow("plus passed on by the simple pad")
        << en << simple << 2 << int(Qt::Key_Plus) << "+" << none << QList<int>{} << true;
    // The key code says nothing here, so the typed character alone has to lead to subtract.
    QTest::newRow("minus sign") << en << calc << 2 << int(Qt::Key_unknown) << "\u2212" << none
                                << QList<int>{15} << false;
    QTest::newRow("asterisk") << en << calc << 2 << int(Qt::Key_Asterisk) << "*" << pad
                              << QList<int>{16} << false;
    QTest::newRow("multiplication sign")
        << en << calc << 2 << int(Qt::Key_multiply) << "\u00d7" << none << QList<int>{16} << false;
    QTest::newRow("slash") << en << calc << 2 << int(Qt::Key_Slash) << "/" << none << QList<int>{17}
                           << false;
    QTest::newRow("division sign")
        << en << calc << 2 << int(Qt::Key_division) << "\u00f7" << none << QList<int>{17} << false;
    QTest::newRow("equals") << en << calc << 2 << int(Qt::Key_Equal) << "=" << none
                            << QList<int>{18} << false;
    // The key is on the pad but disabled, as there are zero decimal places. The keystroke still
    // belongs to the keypad, so the owner must not see it either.
    QTest::newRow("dot on a disabled separator swallowed")
        << en << calc << 0 << int(Qt::Key_Period) << "." << none << QList<int>{} << false;
    QTest::newRow("Ctrl with a digit passed on")
        << en << calc << 2 << int(Qt::Key_5) << "5" << int(Qt::ControlModifier) << QList<int>{}
        << true;
    // Delete is not a second Backspace: tag 12 answers to Backspace, and this key goes to the
    // owner.
    QTest::newRow("Delete passed on")
        << en << calc << 2 << int(Qt::Key_Delete) << "\x7f" << none << QList<int>{} << true;
    QTest::newRow("Escape passed on")
        << en << calc << 2 << int(Qt::Key_Escape) << "\x1b" << none << QList<int>{} << true;
}

void TstNumberKeypad::keystrokesClickTheKeysTheyStandFor()
{
    QFETCH(QByteArray, region);
    QFETCH(int, layout);
    QFETCH(int, decimalPlaces);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QList<int>, tags);
    QFETCH(bool, passedOn);
    setRegion(region.constData());

    KeystrokeOwner owner;
    // The owner is the parent, so it deletes the keypad and also receives the key events that the
    // keypad ignores.
    auto* keypad = new UICustomKeyboard({}, &owner);
    RecordingKeyboardDelegate delegate;
    keypad->setDelegate(&delegate);
    keypad->setKeyboardLayout(layout);
    keypad->setDecimalPlaces(decimalPlaces);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    // Key code and text are passed separately, which lets a row combine an unknown key with a real
    // character. Just the press is sent.
    QTest::sendKeyEvent(QTest::Press, keypad, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(delegate.tags, tags);
    // A modifier reaches the owner as a key of its own before the keystroke.
    QCOMPARE(owner.keys.contains(key), passedOn);
}

// Widgets need the application object that this main creates. The generated moc code is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstNumberKeypad)
#include "tst_numberkeypad.moc"
