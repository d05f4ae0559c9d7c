// What a person sees: the load window on a real X server, grabbed from the screen and read
// back with OCR.

#include "app/frm_autoload.h"
#include "ocr.h"
#include "platform/message_boxes.h"
#include "recording_steps.h"
#include "test_helpers.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

class WindowScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    // Shows the window with a known address, grabs it from the screen, and checks by OCR that each
    // expected text appears and that Start does not.
    void windowShowsItsTextsAtItsSize() {
        // Only the xcb platform gives a real X screen to grab; under any other platform the test
        // fails here at once.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        RecordingSteps steps;
        steps.address = QStringLiteral("10.1.2.3");
        platform::MessageBoxes boxes = UnattendedBoxes();
        TfrmAutoload window(steps, boxes);
        window.FormCreate();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A short wait after exposure gives the window time to paint its contents before the grab.
        QTest::qWait(200);

        const QPixmap shot = window.screen()->grabWindow(window.winId());
        // Exact pixel size, so a change of layout or font that resizes the window fails here.
        QCOMPARE(shot.size(), QSize(355, 160));

        const QString seen = ReadTextInImage(shot.toImage());
        const QStringList expected{
            QStringLiteral("This process auto load Attendex transactions to the Teacher Log File."),
            QStringLiteral("Please verify the IP address."),
            QStringLiteral("Attendex IP"),
            QStringLiteral("10.1.2.3"),
            QStringLiteral("Loading Teacher ID"),
            QStringLiteral("Close"),
        };
        // Each text is looked for anywhere in the one string OCR returns, so its order and the
        // line breaks between texts do not matter.
        for (const QString& text : expected) {
            QVERIFY2(seen.contains(text),
                     qPrintable(QStringLiteral("'%1' not in '%2'").arg(text, seen)));
        }
        // The hidden Start button must not show.
        QVERIFY2(!seen.contains(QStringLiteral("Start")), qPrintable(seen));
    }
};

QTEST_MAIN(WindowScreenshotTest)
#include "tst_window_screenshot.moc"
