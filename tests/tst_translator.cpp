// The translator: its text rules, a window of every kind of component translated into Chinese
// and back, and the user's language setting.

#include "captured_log.h"
#include "common/translat.h"
#include "db/memory_set.h"
#include "platform/component_tag.h"
#include "platform/dataset.h"
#include "platform/message_boxes.h"
#include "platform/open_windows.h"
#include "platform/user_settings.h"
#include "ui/db_grid.h"
#include "ui/navigator_bar.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "ui/speed_button.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// A translator with no files of its own: its dictionary is what the test puts in.
std::unique_ptr<Translat::TTranslator>
translatorWith(const QList<Translat::DictionaryRecord>& records) {
    // The file names are empty, so the translator starts with no records of its own. The record
    // counts checked later therefore equal exactly the number of records appended here.
    auto translator = std::make_unique<Translat::TTranslator>(nullptr, Translat::TranslatorFiles{});
    for (const Translat::DictionaryRecord& record : records) {
        // Records go in in list order, each once. translateText compares RecordCount with the list
        // size, so a duplicate or a skipped record would break every row.
        translator->Dictionary().Append(record);
    }
    return translator;
}

// The list is a function-local static: it is built once and shared by every data row. Each record
// holds three texts, read by the rows as the English, Chinese and Malay columns.
const QList<Translat::DictionaryRecord>& textRecords() {
    static const QList<Translat::DictionaryRecord> records{
        {QStringLiteral("File"), QStringLiteral("文件"), QStringLiteral("Fail")},
        {QStringLiteral("Exit"), QStringLiteral("退出"), QStringLiteral("Keluar")},
        {QStringLiteral("Save && Exit"), QStringLiteral("保存并退出"),
         QStringLiteral("Simpan && Keluar")},
        {QStringLiteral("Blank"), QString(), QString()},
        // Two records that match "open" in any letter case: "OPEN" comes first in English order.
        {QStringLiteral("Open"), QStringLiteral("打开二"), QStringLiteral("Buka")},
        {QStringLiteral("OPEN"), QStringLiteral("打开一"), QStringLiteral("BUKA")},
    };
    return records;
}

// Dataset fields of every kind, for the rule that only data fields get labels.
class FieldKindsSet : public platform::DataSet {
public:
    // The set owns one field of each kind. The window's Texts lists them in the order they are
    // added here.
    explicit FieldKindsSet(QObject* owner) : platform::DataSet(owner) {
        // This field is added with the default kind. In chineseTexts it is the only one of the
        // three whose label changes (to 教师名), although the dictionary also holds "Age Now" and
        // "Session Name" for the other two.
        AddField(QStringLiteral("TCH_NAME"));
        AddField(QStringLiteral("AGE_NOW"), platform::FieldKind::Calculated);
        AddField(QStringLiteral("SESSION_NAME"), platform::FieldKind::Lookup);
    }
    // The set never reports itself active and closing does nothing, so its fields exist with no
    // data behind them.
    bool Active() const override { return false; }
    void Close() override {}
};

// Naming and returning the same pointer lets a child be created, named and stored in one
// expression. The pointer keeps its own type, so members stay QLabel*, ui::DBGrid* and so on.
template <typename T> T* named(T* component, const char* name) {
    component->setObjectName(QLatin1String(name));
    return component;
}

// A window holding one of each kind of component the translator knows, with English texts.
class EveryKindWindow : public QWidget {
public:
    // What the window's bar and buttons show goes here.
    platform::MessageBoxes boxes{platform::MessageMode::Unattended, QStringLiteral("Loadtch")};

    // Each child except the tab sheet is given a parent (this window, groupBox, panel or page), so
    // Qt deletes it with that parent. The stack-allocated window in the test therefore cleans up
    // everything parented to it.
    explicit EveryKindWindow(const char* name) {
        setObjectName(QLatin1String(name));
        setWindowTitle(QStringLiteral("Teacher File"));
        label = named(new QLabel(QStringLiteral("Name"), this), "lblName");
        label->setToolTip(QStringLiteral("Teacher name"));
        fixedLabel = named(new QLabel(QStringLiteral("Name"), this), "lblFixed");
        // Tag -1 keeps this label's text in English through the Chinese pass ("fixed label:
        // Name"), while its tooltip is still translated to 教师姓名.
        platform::SetTag(fixedLabel, -1);
        fixedLabel->setToolTip(QStringLiteral("Teacher name"));
        button = named(new QPushButton(QStringLiteral("&Save"), this), "btnSave");
        checkBox = named(new QCheckBox(QStringLiteral("Active"), this), "chkActive");
        radioButton = named(new QRadioButton(QStringLiteral("E&xit"), this), "rbExit");
        // boxes is a member with an initialiser, so it is already constructed when the body runs
        // and can be handed to the speed button and the navigator.
        speedButton = named(new ui::SpeedButton(boxes, this), "sbOpen");
        // The trailing dots survive translation: "Open..." is looked up as "Open" and becomes
        // 打开....
        speedButton->setText(QStringLiteral("Open..."));
        groupBox = named(new QGroupBox(QStringLiteral("Teacher"), this), "grpTeacher");
        radioGroup = named(new ui::RadioGroup(QStringLiteral("Session"), groupBox), "rgSession");
        // The empty middle item stays empty in both passes ("上午||晚上"). It still has a radio button
        // of its own, which Texts lists with empty text.
        radioGroup->SetItems({QStringLiteral("Morning"), QString(), QStringLiteral("Evening")});
        panel = named(new ui::Panel(this), "pnlTop");
        panel->SetCaption(QStringLiteral("Teacher"));
        // The navigator sits inside the panel, so it is reached only by walking below the panel.
        navigator = named(new ui::DBNavigator(boxes, panel), "navTeacher");
        navigator->SetCaption(QStringLiteral("Records"));
        // Only three hints are set, and Texts reads just the first three. The empty middle hint
        // stays empty, and the First button's tooltip follows the first hint.
        navigator->SetHints({QStringLiteral("First record"), QString(), QStringLiteral("Delete")});
        pages = named(new ui::PageControl(this), "pcMain");
        // The sheet is made without a parent and handed to the page control. Its caption and the
        // control's tab text are both expected to read "(&G) 常规" after the Chinese pass.
        page = named(new ui::TabSheet(QStringLiteral("&General")), "tsGeneral");
        pages->AddPage(page);
        menuBar = named(new QMenuBar(this), "mnuMain");
        fileMenu = menuBar->addMenu(QStringLiteral("&File"));
        openItem = fileMenu->addAction(QStringLiteral("&Open..."));
        // An action whose text is "-" stays "-" in both directions, as does " - " in the
        // translateText rows once it is trimmed.
        separator = fileMenu->addAction(QStringLiteral("-"));
        grid = named(new ui::DBGrid(page), "grdTeacher");
        // Each line is tab-separated: name, width, caption and, on the first line only, a fourth
        // field T. After either pass every line has a fourth field, F where none was given. The
        // empty caption of SESSION stays empty, and its heading shows the name SESSION.
        grid->SetSelected({QStringLiteral("TCHID\t10\tTeacher\tT"),
                           QStringLiteral("NAME\t30\tName"), QStringLiteral("SESSION\t8\t")});
        // This grid is given two columns but no selected lines. After the Chinese pass its column
        // count is expected to be 0.
        emptyGrid = named(new ui::DBGrid(page), "grdEmpty");
        emptyGrid->setColumnCount(2);
        // The columns are given as (name, kind, width), with TCH_NAME as the key. Labels come from
        // tidied field names: TCH_NAME becomes "Tch Name", looked up as 教师名; SESSION becomes
        // "Session", looked up as 时段.
        teachers = new db::MemorySet({{QStringLiteral("TCH_NAME"), db::ColumnKind::Text, 40},
                                      {QStringLiteral("SESSION"), db::ColumnKind::Text, 8}},
                                     {QStringLiteral("TCH_NAME")}, this);
        lockedSet = new db::MemorySet({{QStringLiteral("TCH_NAME"), db::ColumnKind::Text, 40}},
                                      {QStringLiteral("TCH_NAME")}, this);
        // Tag -2 keeps this set's field label as the bare name TCH_NAME in both passes, although
        // the same name in the other sets gets a label.
        platform::SetTag(lockedSet, -2);
        kinds = new FieldKindsSet(this);
    }

    // Every text the window shows, one line each, as "where: text".
    QStringList Texts() const {
        // The order of these lines is part of the check: chineseTexts and englishTexts list the
        // same entries in the same order. A line added here needs its twin in both of those
        // functions.
        QStringList texts{QStringLiteral("caption: ") + windowTitle(),
                          QStringLiteral("label: ") + label->text(),
                          QStringLiteral("label hint: ") + label->toolTip(),
                          QStringLiteral("fixed label: ") + fixedLabel->text(),
                          QStringLiteral("fixed label hint: ") + fixedLabel->toolTip(),
                          QStringLiteral("button: ") + button->text(),
                          QStringLiteral("check box: ") + checkBox->text(),
                          QStringLiteral("radio button: ") + radioButton->text(),
                          QStringLiteral("speed button: ") + speedButton->text(),
                          QStringLiteral("group box: ") + groupBox->title(),
                          QStringLiteral("radio group: ") + radioGroup->title(),
                          QStringLiteral("radio items: ") +
                              radioGroup->Items().join(QLatin1Char('|')),
                          QStringLiteral("panel: ") + panel->Caption(),
                          QStringLiteral("navigator: ") + navigator->Caption(),
                          QStringLiteral("navigator hints: ") +
                              navigator->Hints().mid(0, 3).join(QLatin1Char('|')),
                          QStringLiteral("navigator button hint: ") +
                              navigator->Button(ui::NavigateButton::First)->toolTip(),
                          QStringLiteral("page: ") + page->Caption(),
                          QStringLiteral("menu: ") + fileMenu->title(),
                          QStringLiteral("menu item: ") + openItem->text(),
                          QStringLiteral("separator: ") + separator->text(),
                          QStringLiteral("grid lines: ") + grid->Selected().join(QLatin1Char('|'))};
        // There is one line per button the group holds, including the one for the empty item.
        for (const QRadioButton* item : radioGroup->Buttons()) {
            texts.append(QStringLiteral("radio item button: ") + item->text());
        }
        texts.append(QStringLiteral("tab: ") + pages->tabText(0));
        // The headings follow the grid's selected lines. The column with an empty caption shows
        // its field name instead, in both languages.
        for (int column = 0; column < grid->columnCount(); ++column) {
            texts.append(QStringLiteral("grid heading: ") +
                         grid->horizontalHeaderItem(column)->text());
        }
        // For the empty grid only the count is shown, since it has no headings to read.
        texts.append(QStringLiteral("empty grid columns: %1").arg(emptyGrid->columnCount()));
        // The sets are read in a fixed order (teachers, lockedSet, kinds). That order gives the
        // six field lines: TCH_NAME, SESSION, locked TCH_NAME, then TCH_NAME, AGE_NOW and
        // SESSION_NAME.
        for (const platform::DataSet* set :
             {static_cast<platform::DataSet*>(teachers), static_cast<platform::DataSet*>(lockedSet),
              static_cast<platform::DataSet*>(kinds)}) {
            for (const platform::DataSetField& field : set->Fields()) {
                texts.append(
                    QStringLiteral("field %1: %2").arg(field.FieldName(), field.DisplayLabel()));
            }
        }
        return texts;
    }

    // These members are plain pointers to children the window owns through Qt parents. Texts reads
    // them, and the test writes label directly.
    QLabel* label;
    QLabel* fixedLabel;
    QPushButton* button;
    QCheckBox* checkBox;
    QRadioButton* radioButton;
    ui::SpeedButton* speedButton;
    QGroupBox* groupBox;
    ui::RadioGroup* radioGroup;
    ui::Panel* panel;
    ui::DBNavigator* navigator;
    ui::PageControl* pages;
    ui::TabSheet* page;
    QMenuBar* menuBar;
    QMenu* fileMenu;
    QAction* openItem;
    QAction* separator;
    ui::DBGrid* grid;
    ui::DBGrid* emptyGrid;
    db::MemorySet* teachers;
    db::MemorySet* lockedSet;
    FieldKindsSet* kinds;
};

// There is one record per English text the window shows. The keys hold no accelerator or dots,
// since "&Save", "E&xit" and "Open..." are looked up as "Save", "Exit" and "Open". "Tch Name",
// "Session Name" and "Age Now" are tidied field labels.
const QList<Translat::DictionaryRecord>& windowRecords() {
    static const QList<Translat::DictionaryRecord> records{
        {QStringLiteral("Teacher File"), QStringLiteral("教师档案"), QStringLiteral("Fail Guru")},
        {QStringLiteral("Name"), QStringLiteral("姓名"), QStringLiteral("Nama")},
        {QStringLiteral("Teacher name"), QStringLiteral("教师姓名"), QStringLiteral("Nama guru")},
        {QStringLiteral("Save"), QStringLiteral("保存"), QStringLiteral("Simpan")},
        {QStringLiteral("Active"), QStringLiteral("有效"), QStringLiteral("Aktif")},
        {QStringLiteral("Exit"), QStringLiteral("退出"), QStringLiteral("Keluar")},
        {QStringLiteral("Open"), QStringLiteral("打开"), QStringLiteral("Buka")},
        {QStringLiteral("Teacher"), QStringLiteral("教师"), QStringLiteral("Guru")},
        {QStringLiteral("Session"), QStringLiteral("时段"), QStringLiteral("Sesi")},
        {QStringLiteral("Morning"), QStringLiteral("上午"), QStringLiteral("Pagi")},
        {QStringLiteral("Evening"), QStringLiteral("晚上"), QStringLiteral("Petang")},
        {QStringLiteral("Records"), QStringLiteral("记录"), QStringLiteral("Rekod")},
        {QStringLiteral("First record"), QStringLiteral("第一条"), QStringLiteral("Rekod pertama")},
        {QStringLiteral("Delete"), QStringLiteral("删除"), QStringLiteral("Padam")},
        {QStringLiteral("General"), QStringLiteral("常规"), QStringLiteral("Umum")},
        {QStringLiteral("File"), QStringLiteral("文件"), QStringLiteral("Fail")},
        {QStringLiteral("Tch Name"), QStringLiteral("教师名"), QStringLiteral("Nama Guru")},
        {QStringLiteral("Session Name"), QStringLiteral("时段名"), QStringLiteral("Nama Sesi")},
        {QStringLiteral("Age Now"), QStringLiteral("年龄"), QStringLiteral("Umur")},
    };
    return records;
}

// The caption is a parameter because a window named frmMain in any letter case keeps "Teacher
// File". Every other line holds the Chinese result, with each accelerator moved to a "(&X) "
// prefix ahead of the word.
QStringList chineseTexts(const QString& caption) {
    return {QStringLiteral("caption: ") + caption,
            QStringLiteral("label: 姓名"),
            QStringLiteral("label hint: 教师姓名"),
            QStringLiteral("fixed label: Name"),
            QStringLiteral("fixed label hint: 教师姓名"),
            QStringLiteral("button: (&S) 保存"),
            QStringLiteral("check box: 有效"),
            QStringLiteral("radio button: (&X) 退出"),
            QStringLiteral("speed button: 打开..."),
            QStringLiteral("group box: 教师"),
            QStringLiteral("radio group: 时段"),
            QStringLiteral("radio items: 上午||晚上"),
            QStringLiteral("panel: 教师"),
            QStringLiteral("navigator: 记录"),
            QStringLiteral("navigator hints: 第一条||删除"),
            QStringLiteral("navigator button hint: 第一条"),
            QStringLiteral("page: (&G) 常规"),
            QStringLiteral("menu: (&F) 文件"),
            QStringLiteral("menu item: (&O) 打开..."),
            QStringLiteral("separator: -"),
            QStringLiteral("grid lines: TCHID\t10\t教师\tT|NAME\t30\t姓名\tF|SESSION\t8\t\tF"),
            QStringLiteral("radio item button: 上午"),
            QStringLiteral("radio item button: "),
            QStringLiteral("radio item button: 晚上"),
            QStringLiteral("tab: (&G) 常规"),
            QStringLiteral("grid heading: 教师"),
            QStringLiteral("grid heading: 姓名"),
            QStringLiteral("grid heading: SESSION"),
            QStringLiteral("empty grid columns: 0"),
            QStringLiteral("field TCH_NAME: 教师名"),
            QStringLiteral("field SESSION: 时段"),
            QStringLiteral("field TCH_NAME: TCH_NAME"),
            QStringLiteral("field TCH_NAME: 教师名"),
            QStringLiteral("field AGE_NOW: AGE_NOW"),
            QStringLiteral("field SESSION_NAME: SESSION_NAME")};
}

// Back in English every text is as designed, with three differences: the grid lines are
// complete, and the labels of data fields are tidied.
QStringList englishTexts() {
    // Accelerators go back inside the English word: "(&X) 退出" becomes "E&xit" because the letter
    // is placed before its first match in "Exit".
    return {QStringLiteral("caption: Teacher File"),
            QStringLiteral("label: Name"),
            QStringLiteral("label hint: Teacher name"),
            QStringLiteral("fixed label: Name"),
            QStringLiteral("fixed label hint: Teacher name"),
            QStringLiteral("button: &Save"),
            QStringLiteral("check box: Active"),
            QStringLiteral("radio button: E&xit"),
            QStringLiteral("speed button: Open..."),
            QStringLiteral("group box: Teacher"),
            QStringLiteral("radio group: Session"),
            QStringLiteral("radio items: Morning||Evening"),
            QStringLiteral("panel: Teacher"),
            QStringLiteral("navigator: Records"),
            QStringLiteral("navigator hints: First record||Delete"),
            QStringLiteral("navigator button hint: First record"),
            QStringLiteral("page: &General"),
            QStringLiteral("menu: &File"),
            QStringLiteral("menu item: &Open..."),
            QStringLiteral("separator: -"),
            QStringLiteral("grid lines: TCHID\t10\tTeacher\tT|NAME\t30\tName\tF|SESSION\t8\t\tF"),
            QStringLiteral("radio item button: Morning"),
            QStringLiteral("radio item button: "),
            QStringLiteral("radio item button: Evening"),
            QStringLiteral("tab: &General"),
            QStringLiteral("grid heading: Teacher"),
            QStringLiteral("grid heading: Name"),
            QStringLiteral("grid heading: SESSION"),
            QStringLiteral("empty grid columns: 0"),
            QStringLiteral("field TCH_NAME: Tch Name"),
            QStringLiteral("field SESSION: Session"),
            QStringLiteral("field TCH_NAME: TCH_NAME"),
            QStringLiteral("field TCH_NAME: Tch Name"),
            QStringLiteral("field AGE_NOW: AGE_NOW"),
            QStringLiteral("field SESSION_NAME: SESSION_NAME")};
}

} // namespace

// config_ is created with the test object and, as QTemporaryDir does by default, removed with it.
// All settings files of this test live inside it.
class TranslatorTest : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

private slots:
    // The user's own settings are never touched: every setting of this test lives in a folder
    // of its own, chosen before the settings are first used.
    void initTestCase() {
        // Without a temporary folder the redirection below would have nowhere to point, so the
        // whole test stops here.
        QVERIFY(config_.isValid());
        // Both variables point into the temporary folder before any settings object exists.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        qputenv("HOME", QFile::encodeName(config_.path()));
        // The probe shows where a settings file would land. If it is not under the temporary path,
        // the check fails and prints that path.
        const platform::UserSettings probe(QStringLiteral("VELMORA"), QStringLiteral("probe"));
        QVERIFY2(probe.FileName().startsWith(config_.path()), qPrintable(probe.FileName()));
    }

    // The columns are a language number (0 English, 1 Chinese, 2 Malay in these rows), the source
    // and target column names, the input text and the expected result.
    void translateText_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // "&File" loses its ampersand and is looked up as "File", giving 文件. The letter F then
        // goes in front as "(&F) ".
        QTest::newRow("accelerator into Chinese") << 1 << "English"
                                                  << "Chinese"
                                                  << "&File"
                                                  << "(&F) 文件";
        QTest::newRow("dots kept") << 1 << "English"
                                   << "Chinese"
                                   << "File..."
                                   << "文件...";
        QTest::newRow("accelerator and dots") << 1 << "English"
                                              << "Chinese"
                                              << "&File..."
                                              << "(&F) 文件...";
        // The lookup ignores letter case, so "exit" finds "Exit". The accelerator letter x is
        // written raised, as "(&X)".
        QTest::newRow("lower-case letter raised") << 1 << "English"
                                                  << "Chinese"
                                                  << "e&xit"
                                                  << "(&X) 退出";
        QTest::newRow("into Malay") << 2 << "English"
                                    << "Malay"
                                    << "&File"
                                    << "(&F) Fail";
        QTest::newRow("Chinese back to English") << 0 << "Chinese"
                                                 << "English"
                                                 << "(&F) 文件"
                                                 << "&File";
        // Going back, the prefix is dropped and 退出 becomes "Exit". The ampersand goes before the
        // first x, giving "E&xit".
        QTest::newRow("letter inside the word") << 0 << "Chinese"
                                                << "English"
                                                << "(&X) 退出"
                                                << "E&xit";
        // Q does not occur in "File", so the ampersand goes at the start, giving "&File".
        QTest::newRow("letter missing from the word") << 0 << "Chinese"
                                                      << "English"
                                                      << "(&Q) 文件"
                                                      << "&File";
        // "&&" is kept as part of the text, so the whole "Save && Exit" is the key. It matches the
        // record stored with the same doubled ampersand.
        QTest::newRow("doubled ampersand is no accelerator") << 1 << "English"
                                                             << "Chinese"
                                                             << "Save && Exit"
                                                             << "保存并退出";
        // An ampersand followed by a blank is not taken as an accelerator, and "& File" is not
        // found. The text comes back unchanged.
        QTest::newRow("ampersand before a blank is no accelerator") << 1 << "English"
                                                                    << "Chinese"
                                                                    << "& File"
                                                                    << "& File";
        QTest::newRow("ampersand at the end is no accelerator") << 1 << "English"
                                                                << "Chinese"
                                                                << "File&"
                                                                << "File&";
        // A text not found still comes back trimmed: "  Name  " gives "Name".
        QTest::newRow("trimmed although not found") << 1 << "English"
                                                    << "Chinese"
                                                    << "  Name  "
                                                    << "Name";
        QTest::newRow("control characters trimmed") << 1 << "English"
                                                    << "Chinese"
                                                    << "\t\r\nFile\n"
                                                    << "文件";
        QTest::newRow("separator") << 1 << "English"
                                   << "Chinese"
                                   << " - "
                                   << "-";
        // An empty translation is returned as empty, not replaced by the English text.
        QTest::newRow("empty translation") << 1 << "English"
                                           << "Chinese"
                                           << "Blank"
                                           << "";
        // The dots are added back even when the translation is empty, leaving just "...".
        QTest::newRow("empty translation keeps dots") << 1 << "English"
                                                      << "Chinese"
                                                      << "Blank..."
                                                      << "...";
        QTest::newRow("any letter case") << 1 << "English"
                                         << "Chinese"
                                         << "fILE"
                                         << "文件";
        // Both "Open" and "OPEN" match "open". The expected 打开一 belongs to "OPEN", the record
        // appended second, so the choice does not follow the order of appending.
        QTest::newRow("first match in English order") << 1 << "English"
                                                      << "Chinese"
                                                      << "open"
                                                      << "打开一";
        // Language 3 has no column of its own here. Translating English to English still writes
        // the accelerator in prefix form, "(&F) File".
        QTest::newRow("other numbers read English, write the prefix form") << 3 << "English"
                                                                           << "English"
                                                                           << "&File"
                                                                           << "(&F) File";
        // Column names match regardless of letter case: "english" and "CHINESE" select the same
        // columns as "English" and "Chinese".
        QTest::newRow("column names in any case") << 1 << "english"
                                                  << "CHINESE"
                                                  << "File"
                                                  << "文件";
    }

    // Each row gets a fresh translator, so a record collected by one row cannot affect the next.
    void translateText() {
        QFETCH(int, language);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto translator = translatorWith(textRecords());
        // The language is set before translating, since both the prefix form and collection depend
        // on it.
        translator->SetLanguageID(language);
        QCOMPARE(translator->TranslateText(text, source, target), expected);
        // No row collects: none is a same-column pass under language 0. The count must stay at the
        // list size.
        QCOMPARE(translator->Dictionary().RecordCount(), static_cast<int>(textRecords().size()));
    }

    // Only an English-to-English pass in English collects the texts the dictionary lacks,
    // trimmed, without "..." and without the accelerator, once, cut to the column width.
    void collectText_data() {
        // The column collected is the text expected to be added as a new record, or empty when
        // nothing is added.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("collected");

        QTest::newRow("plain") << 0 << "English"
                               << "English"
                               << "  Print  "
                               << "Print";
        // For "&Print..." the call still returns "&Print..." unchanged, while the stored record is
        // the bare "Print".
        QTest::newRow("dots and accelerator") << 0 << "English"
                                              << "English"
                                              << "&Print..."
                                              << "Print";
        // The input is 300 sevens; the record keeps the first 255, the column width.
        QTest::newRow("long text cut")
            << 0 << "English"
            << "English" << QString(300, QLatin1Char('7')) << QString(255, QLatin1Char('7'));
        // Source and target need only be the same column: a Malay-to-Malay pass under language 0
        // collects as well.
        QTest::newRow("same other column") << 0 << "Malay"
                                           << "Malay"
                                           << "Cetak"
                                           << "Cetak";
        QTest::newRow("not in Chinese") << 1 << "English"
                                        << "English"
                                        << "Print"
                                        << "";
        // A pass between different columns is a real translation, so a missing text is returned as
        // it was and not stored.
        QTest::newRow("not between columns") << 0 << "English"
                                             << "Chinese"
                                             << "Print"
                                             << "";
    }

    // None of the texts is in textRecords, so the translation itself only trims.
    void collectText() {
        QFETCH(int, language);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(QString, collected);
        const auto translator = translatorWith(textRecords());
        translator->SetLanguageID(language);
        // DataSize is taken before the call; it must change exactly when a record is added and
        // stay the same otherwise.
        const qint64 sizeBefore = translator->Dictionary().DataSize();
        QCOMPARE(translator->TranslateText(text, source, target), text.trimmed());
        const int added = collected.isEmpty() ? 0 : 1;
        QCOMPARE(translator->Dictionary().RecordCount(),
                 static_cast<int>(textRecords().size()) + added);
        QCOMPARE(translator->Dictionary().DataSize() != sizeBefore, added == 1);
        if (added == 1) {
            // The new record is found by its collected text. All three of its columns hold that
            // same text.
            const Translat::DictionaryRecord& record =
                translator->Dictionary().Records().at(collected);
            QCOMPARE(record, (Translat::DictionaryRecord{collected, collected, collected}));
        }
        // A second pass, in other letters, finds what the first collected; a text too long
        // for the column is not found again, and not stored twice.
        translator->TranslateText(text.toUpper(), source, target);
        // After the upper-case second pass the count still holds exactly one new record at most.
        QCOMPARE(translator->Dictionary().RecordCount(),
                 static_cast<int>(textRecords().size()) + added);
    }

    // Every kind of component into Chinese and back; a window named frmMain keeps its caption.
    void windowIntoChineseAndBack_data() {
        // windowName becomes the window's object name, and chineseCaption is the caption expected
        // after the Chinese pass.
        QTest::addColumn<QString>("windowName");
        QTest::addColumn<QString>("chineseCaption");
        QTest::newRow("any window") << "frmTeacher"
                                    << "教师档案";
        // "FRMmain" matches frmMain in any letter case, so the caption stays English while
        // everything else is translated.
        QTest::newRow("main window") << "FRMmain"
                                     << "Teacher File";
    }

    void windowIntoChineseAndBack() {
        QFETCH(QString, windowName);
        QFETCH(QString, chineseCaption);
        // The window must exist before the language is set, since only the windows listed at that
        // moment are translated.
        EveryKindWindow window(qPrintable(windowName));
        const auto translator = translatorWith(windowRecords());
        // SetLanguageID works on the windows OpenWindows lists; without this one in the list,
        // nothing below would change.
        QVERIFY(platform::OpenWindows().contains(&window));

        // Switching from 0 to 1 translates every open window from the English column to the
        // Chinese one.
        translator->SetLanguageID(1);
        QCOMPARE(window.Texts(), chineseTexts(chineseCaption));

        // The same language again translates nothing.
        window.label->setText(QStringLiteral("Name"));
        translator->SetLanguageID(1);
        QCOMPARE(window.label->text(), QStringLiteral("Name"));
        // The Chinese text is put back so the pass to English starts from a fully translated
        // window.
        window.label->setText(QStringLiteral("姓名"));

        // Switching back to 0 translates from Chinese to English. The result must match the
        // designed texts except where englishTexts says otherwise.
        translator->SetLanguageID(0);
        QCOMPARE(window.Texts(), englishTexts());
        // Neither pass was a same-column pass under language 0, so no record was collected.
        QCOMPARE(translator->Dictionary().RecordCount(), static_cast<int>(windowRecords().size()));
    }

    // The open windows come in the same order every time; menus and other popups are none.
    void openWindowsKeepTheirOrder() {
        // The QWidget and QDialog have no parent, so they are top-level windows. The QMenu is a
        // popup and must be left out.
        QWidget first;
        QDialog second;
        QMenu popup;
        const QList<QWidget*> windows = platform::OpenWindows();
        QVERIFY(windows.contains(&first));
        QVERIFY(windows.contains(&second));
        QVERIFY(!windows.contains(&popup));
        // A second call must return the same windows in the same order.
        QCOMPARE(platform::OpenWindows(), windows);
    }

    // The language as stored is read when the translator is made and stored as decimal text
    // when it goes; a value that is no number reads as English. A damaged file is reported,
    // what can be read of it is used, and a sound file takes its place.
    void languageSetting_data() {
        // The columns are the bytes written to the settings file (none for an empty array), the
        // language expected and the number of log lines expected.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("reported");
        QTest::newRow("none stored") << QByteArray() << 0 << 0;
        QTest::newRow("Chinese") << QByteArray("[Default]\nLanguageID=1\n") << 1 << 0;
        QTest::newRow("Malay") << QByteArray("[Default]\nLanguageID=2\n") << 2 << 0;
        // A number with no column of its own is still kept as it stands, 7.
        QTest::newRow("another number") << QByteArray("[Default]\nLanguageID=7\n") << 7 << 0;
        QTest::newRow("empty") << QByteArray("[Default]\nLanguageID=\n") << 0 << 0;
        QTest::newRow("no number") << QByteArray("[Default]\nLanguageID=Chinese\n") << 0 << 0;
        // 99999999999 does not fit in an int, so it reads as 0 like any other non-number.
        QTest::newRow("too big") << QByteArray("[Default]\nLanguageID=99999999999\n") << 0 << 0;
        // A value with a comma is not read as a number, so it gives 0.
        QTest::newRow("a list") << QByteArray("[Default]\nLanguageID=1, 2\n") << 0 << 0;
        // The section header lacks its closing bracket. One line is reported, yet LanguageID=1 is
        // still read.
        QTest::newRow("damaged") << QByteArray("[Default\nLanguageID=1\n") << 1 << 1;
    }

    void languageSetting() {
        QFETCH(QByteArray, stored);
        QFETCH(int, language);
        QFETCH(int, reported);
        // A program of its own per case, so no case reads what the one before it left.
        const QString application = QStringLiteral("loader-") +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString path = config_.filePath(QStringLiteral("VELMORA/%1.conf").arg(application));
        // With nothing stored no file is written first, so that row checks the file is created
        // when the translator goes.
        if (!stored.isEmpty()) {
            QDir().mkpath(config_.filePath(QStringLiteral("VELMORA")));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        // The log capture starts before the translator exists, so it catches messages from both
        // reading and writing.
        const CapturedLog errors;
        {
            // The inner block ends the translator's life before the checks below. The stored value
            // is written when it is destroyed.
            const Translat::TTranslator translator(nullptr, {QString(), application});
            QCOMPARE(translator.LanguageID(), language);
        }
        // The count is checked after the block, so it includes any message from writing.
        QCOMPARE(errors.Lines(), reported);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Whatever was stored, the file is rewritten as exactly one section with one key. For
        // example, "Chinese" comes back as LanguageID=0 and the damaged file as LanguageID=1.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[Default]\nLanguageID=%1\n").arg(language));
    }

    // Settings that can be neither read nor written are told about, twice, and the run goes
    // on in English.
    void unusableSettingsAreReported() {
        const QString application = QStringLiteral("loader-folder");
        // A folder is made at the path where the .conf file would go, so that path can be neither
        // read nor written as a file.
        QVERIFY(
            QDir().mkpath(config_.filePath(QStringLiteral("VELMORA/%1.conf").arg(application))));
        const CapturedLog errors;
        {
            const Translat::TTranslator translator(nullptr, {QString(), application});
            QCOMPARE(translator.LanguageID(), 0);
        }
        // Two lines are expected: one when the translator is made and cannot read, one when it
        // goes and cannot write.
        QCOMPARE(errors.Lines(), 2);
        // Warnings of the translator's own category, which the program writes on standard error.
        QCOMPARE(errors.Of(QStringLiteral("loader.translator"), QtWarningMsg).size(), 2);
        QVERIFY2(errors.Text().contains(QStringLiteral("cannot be read; the language is English")),
                 qPrintable(errors.Text()));
        QVERIFY2(errors.Text().contains(QStringLiteral("cannot be written")),
                 qPrintable(errors.Text()));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the private slots in
// declaration order, with initTestCase first.
QTEST_MAIN(TranslatorTest)
#include "tst_translator.moc"
