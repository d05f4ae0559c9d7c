#include "frm_autoload.h"

#include "common/general_window.h"
#include "common/hot_key.h"
#include "load_steps.h"
#include "platform/auto_size_label.h"
#include "platform/errors.h"
#include "platform/event_entry.h"
#include "platform/message_boxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kClientWidth = 355;
constexpr int kClientHeight = 160;
constexpr int kStoredTimerInterval = 10000;
constexpr int kCloseAfterMilliseconds = 20000;

const QStringList& memoLines() {
    static const QStringList lines{
        QString(),
        QStringLiteral(
            "      This process auto load Attendex transactions to the Teacher Log File."),
        QString(),
        QStringLiteral("      Please verify the IP address. "),
    };
    return lines;
}

template <typename Widget> Widget* place(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// Fonts measure a little differently from one system to another; a label keeps its stored
// size unless that would cut off part of its text.
void keepTextVisible(QLabel* label) {
    const QSize needed = label->sizeHint();
    label->resize(std::max(label->width(), needed.width()),
                  std::max(label->height(), needed.height()));
}

} // namespace

TfrmAutoload::TfrmAutoload(LoadSteps& steps, platform::MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), steps_(steps),
      boxes_(boxes) {
    setObjectName(QStringLiteral("frmAutoload"));
    setWindowTitle(QStringLiteral("Load Attendex Data (Teacher)"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    Memo1 = place(new QPlainTextEdit(this), "Memo1", {0, 0, kClientWidth, 57});
    Memo1->setPlainText(memoLines().join(QLatin1Char('\n')));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    // A narrow margin, as a borderless memo has, so the longest line fits the window's width.
    Memo1->document()->setDocumentMargin(1);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);

    lblAXIPAddr =
        place(new QLabel(QStringLiteral("Attendex IP"), this), "lblAXIPAddr", {24, 86, 55, 13});
    edtAXIPAddr = place(new QLineEdit(this), "edtAXIPAddr", {88, 80, 137, 21});
    lblAXIPAddr->setBuddy(edtAXIPAddr);

    lblTchID = place(new platform::AutoSizeLabel(QStringLiteral("Loading Teacher ID :"), this),
                     "lblTchID", {88, 104, 101, 13});

    // Holds the terminal link; it shows nothing of its own.
    CZKEM1 = place(new QWidget(this), "CZKEM1", {16, 102, 41, 41});

    // The window has a fixed size, so the buttons' anchoring to the right and bottom edges
    // never moves them.
    btnStart =
        place(new QPushButton(QStringLiteral("&Start"), this), "btnStart", {194, 120, 71, 25});
    btnStart->setVisible(false);
    btnClose =
        place(new QPushButton(QStringLiteral("&Close"), this), "btnClose", {274, 120, 71, 25});

    // Only its Enter handling, F12 and Shift+F10 serve here: the window has no navigator bar.
    NavHotKey = new HotKey::TNavHotKey(this, boxes_);
    NavHotKey->setObjectName(QStringLiteral("NavHotKey"));
    NavHotKey->SetMoveRecord(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kStoredTimerInterval);

    steps_.CreateComponents(*this);

    connect(Timer1, &QTimer::timeout, this, &TfrmAutoload::Timer1Timer);
    connect(btnStart, &QPushButton::clicked, this, &TfrmAutoload::btnStartClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmAutoload::btnCloseClick);

    // The controls exist: the hot-key component takes the window's key events over.
    NavHotKey->Loaded();
}

void TfrmAutoload::FormCreate() {
    creationCompleted_ = platform::RunEventHandler(boxes_, [this] {
        QFont windowFont = font();
        windowFont.setFamily(QStringLiteral("Arial"));
        setFont(windowFont);
        keepTextVisible(lblAXIPAddr);
        setWindowTitle(General::TitleWithoutVersion());
        steps_.ConnectDatabase(boxes_);
        steps_.OpenSystemConfig();
        edtAXIPAddr->setText(steps_.TerminalAddress());
        steps_.PrepareInsertStatement();
        steps_.OpenTeachers();
        steps_.OpenSessions();
        steps_.CreateSignSet();
        btnStart->click();
        try {
            startError_.RaiseIfAny();
        } catch (const platform::StopRequestedError&) {
            // Noted, and reported as the download's other errors are.
            stopReported_ = true;
            throw;
        }
        Timer1->setInterval(kCloseAfterMilliseconds);
        Timer1->start();
    });
}

void TfrmAutoload::SetStatusText(const QString& text) {
    // The run writes a status line per record while the window is not yet shown; laying the
    // label out anew for each of a hundred thousand records would cost more than the load
    // itself, so the line is kept and given to the label when the download has ended or the
    // window is on the screen.
    if (isVisible()) {
        lblTchID->SetCaption(text);
    } else {
        pendingStatus_ = text;
    }
}

void TfrmAutoload::showPendingStatus() {
    if (pendingStatus_) {
        lblTchID->SetCaption(*std::exchange(pendingStatus_, std::nullopt));
    }
}

void TfrmAutoload::SetBusyCursor(bool busy) {
    if (busy && !busyCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!busy && busyCursor_) {
        QApplication::restoreOverrideCursor();
    }
    busyCursor_ = busy;
}

void TfrmAutoload::ShowMessage(const QString& text) {
    boxes_.ShowMessage(text);
}

void TfrmAutoload::showEvent(QShowEvent* event) {
    showPendingStatus();
    QWidget::showEvent(event);
    FormShow();
}

void TfrmAutoload::FormShow() {}

void TfrmAutoload::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TfrmAutoload::FormClose() {
    General::CloseAllDataSets(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

void TfrmAutoload::Timer1Timer() {
    platform::RunEventHandler(boxes_, [this] { btnClose->click(); });
}

void TfrmAutoload::btnCloseClick() {
    if (Timer1 != nullptr) {
        Timer1->setInterval(0);
        disconnect(Timer1, &QTimer::timeout, this, &TfrmAutoload::Timer1Timer);
        Timer1->stop();
        delete Timer1;
        Timer1 = nullptr;
    }
    if (platform::RunEventHandler(boxes_, [this] { steps_.CloseRunDataSets(); })) {
        close();
    }
}

void TfrmAutoload::btnStartClick() {
    // The click comes from FormCreate, which reports the error; an exception must not
    // travel through Qt's signal delivery, so it is carried back instead.
    platform::RunEventHandler(startError_, [this] { steps_.Download(edtAXIPAddr->text(), *this); });
    showPendingStatus();
}
