// The keys of the load window, which carries the hot-key component without a navigator bar:
// Enter moves on from the address box, Enter with a modifier is swallowed, the navigator keys
// reach the focused control untouched, and F12 starts the calculator.

#include "app/frm_autoload.h"
#include "common/hot_key.h"
#include "data_row.h"
#include "platform/message_boxes.h"
#include "recording_steps.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The presses of one key that reach the control it watches, with their modifiers.
class KeyRecorder : public QObject {
public:
    explicit KeyRecorder(int key) : key_(key) {}
    // One entry per press of the watched key that reaches this filter, holding that press's
    // modifiers; an empty list means the press never got here.
    QList<Qt::KeyboardModifiers> seen;

protected:
    // Returns false so that recording never changes what the watched control does with the press;
    // only KeyPress events of the one key are kept.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == key_) {
                seen.append(key->modifiers());
            }
        }
        return false;
    }

private:
    int key_;
};

// Sets PATH for one test and puts the old value back afterwards, also when the test fails.
class PathOverride {
public:
    // The old value is read before it is overwritten. Because the object lives on the test's
    // stack, the destructor puts it back even when a QVERIFY returns early.
    explicit PathOverride(const QString& path) : oldPath_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride() { qputenv("PATH", oldPath_); }
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    QByteArray oldPath_;
};

// Gives one entry per start of the script, since each run appends "started\n". SkipEmptyParts
// drops the empty piece after the last newline, so "started\n" counts as 1. A marker file that
// does not exist yet gives an empty list, which counts as 0 starts.
QStringList markerLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class LoadWindowKeysTest : public QObject {
    Q_OBJECT

    RecordingSteps steps_;
    // Each case's own, made before its window and gone after it.
    std::unique_ptr<platform::MessageBoxes> boxes_;
    std::unique_ptr<TfrmAutoload> window_;
    QLineEdit* address_ = nullptr;

private slots:
    // Each case gets fresh boxes and a fresh window, so Shown() and focus start empty. The window
    // must be active and the address box focused before any key is sent, because the checks read
    // QApplication::focusWidget().
    void init() {
        boxes_ = std::make_unique<platform::MessageBoxes>(platform::MessageMode::Unattended,
                                                          QStringLiteral("attendance-loader"));
        window_ = std::make_unique<TfrmAutoload>(steps_, *boxes_);
        address_ = window_->findChild<QLineEdit*>(QStringLiteral("edtAXIPAddr"));
        QVERIFY(address_ != nullptr);
        address_->setText(QStringLiteral("192.0.2.15"));
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        address_->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), address_);
    }

    // The window is reset before the boxes it was built on.
    void cleanup() {
        window_.reset();
        boxes_.reset();
    }

    // The hot-key component must be a direct child of the window, with Enter-to-Tab and security
    // on and record moving off. It has no navigator bar and none of the search, print or security
    // buttons.
    void carriesTheComponentWithoutABar() {
        const auto* hotKey = window_->findChild<HotKey::TNavHotKey*>(QStringLiteral("NavHotKey"));
        QVERIFY(hotKey != nullptr);
        QCOMPARE(hotKey->parent(), window_.get());
        QVERIFY(!hotKey->MoveRecord());
        QVERIFY(hotKey->EnterToTab());
        QVERIFY(hotKey->Security());
        QVERIFY(hotKey->dbNavigator() == nullptr);
        QVERIFY(hotKey->SearchButton() == nullptr);
        QVERIFY(hotKey->PrintButton() == nullptr);
        QVERIFY(hotKey->SecurityButton() == nullptr);
    }

    // A reaches value of false means the press never got to the address box. Only plain Enter
    // moves focus on, to btnClose. Enter with any modifier is swallowed, and focus stays in
    // edtAXIPAddr.
    void keysInTheAddressBox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("reaches");
        QTest::addColumn<QString>("focusAfter");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        // clang-format off
        DataRow("Enter", int(Qt::Key_Return), none, false, "btnClose");
        DataRow("Ctrl+Enter", int(Qt::Key_Return), ctrl, false, "edtAXIPAddr");
        DataRow("Shift+Enter", int(Qt::Key_Return), Qt::KeyboardModifiers(Qt::ShiftModifier), false, "edtAXIPAddr");
        DataRow("Alt+Enter", int(Qt::Key_Return), Qt::KeyboardModifiers(Qt::AltModifier), false, "edtAXIPAddr");
        DataRow("F2", int(Qt::Key_F2), none, true, "edtAXIPAddr");
        DataRow("F3", int(Qt::Key_F3), none, true, "edtAXIPAddr");
        DataRow("F4", int(Qt::Key_F4), none, true, "edtAXIPAddr");
        DataRow("Page Up", int(Qt::Key_PageUp), none, true, "edtAXIPAddr");
        DataRow("Page Down", int(Qt::Key_PageDown), none, true, "edtAXIPAddr");
        DataRow("Ctrl+Page Down", int(Qt::Key_PageDown), ctrl, true, "edtAXIPAddr");
        DataRow("Ctrl+U", int(Qt::Key_U), ctrl, true, "edtAXIPAddr");
        DataRow("Ctrl+R", int(Qt::Key_R), ctrl, true, "edtAXIPAddr");
        DataRow("Shift+F10, no menu", int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier), true, "edtAXIPAddr");
        // clang-format on
    }

    void keysInTheAddressBox() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, reaches);
        QFETCH(QString, focusAfter);
        // The recorder is made and installed per row and is destroyed at the end of the case.
        KeyRecorder recorder(key);
        address_->installEventFilter(&recorder);
        const QSignalSpy returns(address_, &QLineEdit::returnPressed);

        QTest::keyClick(address_, static_cast<Qt::Key>(key), modifiers);
        // Lets posted events, such as a focus move, take effect before the checks.
        QCoreApplication::processEvents();

        QCOMPARE(recorder.seen, reaches ? QList<Qt::KeyboardModifiers>{modifiers}
                                        : QList<Qt::KeyboardModifiers>{});
        // No row emits returnPressed, not even plain Enter, so the box never handles Return
        // itself.
        QCOMPARE(returns.count(), 0);
        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
        // A key must not show a box, open a popup such as a context menu for Shift+F10, or close
        // the window.
        QVERIFY(boxes_->Shown().isEmpty());
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        QVERIFY(window_->isVisible());
    }

    // F12 starts the calculator; with a modifier it starts nothing.
    void f12StartsTheCalculator() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString marker = folder.filePath(QStringLiteral("started"));
        // The script stands in for xcalc in a folder that PATH points to. Each start of it appends
        // one line to the marker file.
        QFile script(folder.filePath(QStringLiteral("xcalc")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\n").arg(marker).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const PathOverride path(folder.path());

        // Ctrl+F12 is sent first, then F12. If the count reaches 1 within 10 s and is still 1
        // after the extra 500 ms wait, then F12 started the calculator once and Ctrl+F12 started
        // nothing.
        QTest::keyClick(address_, Qt::Key_F12, Qt::ControlModifier);
        QTest::keyClick(address_, Qt::Key_F12);
        QTRY_COMPARE_WITH_TIMEOUT(markerLines(marker).size(), 1, 10000);
        QTest::qWait(500); // room for a second start, were there one
        QCOMPARE(markerLines(marker).size(), 1);
        QCOMPARE(QApplication::focusWidget(), address_);
    }
};

QTEST_MAIN(LoadWindowKeysTest)
#include "tst_load_window_keys.moc"
