// How the translator finds the texts of a window: its caption and, among the components it
// owns, every kind that shows text to the user.

#include "general_text.h"
#include "platform/auto_size_label.h"
#include "platform/component_tag.h"
#include "platform/dataset.h"
#include "translat.h"
#include "ui/db_grid.h"
#include "ui/navigator_bar.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "ui/speed_button.h"
#include "ui/window_components.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

namespace Translat {

namespace {

using Translate = std::function<QString(const QString&)>;

// Empty texts are left alone: there is nothing to look up, and nothing is set.
template <typename Setter>
void replaceText(const QString& text, const Translate& translate, Setter set) {
    // Only a non-empty text reaches translate, so TranslateText never looks up or collects an
    // empty text.
    if (!text.isEmpty()) {
        set(translate(text));
    }
}

// Works on a copy, line by line; an empty line keeps its place, so the result has the length and
// order of lines.
QStringList translatedLines(const QStringList& lines, const Translate& translate) {
    QStringList result = lines;
    for (QString& line : result) {
        replaceText(line, translate, [&](const QString& text) { line = text; });
    }
    return result;
}

// Any widget's tool tip is translated, whatever else the component is; later steps may translate
// its caption as well.
void translateHint(QObject* component, const Translate& translate) {
    if (auto* control = qobject_cast<QWidget*>(component)) {
        replaceText(control->toolTip(), translate,
                    [&](const QString& text) { control->setToolTip(text); });
    }
}

void translateNavigatorHints(QObject* component, const Translate& translate) {
    if (auto* navigator = qobject_cast<ui::DBNavigator*>(component)) {
        navigator->SetHints(translatedLines(navigator->Hints(), translate));
    }
}

// The four kinds whose caption translateCaption renames in one shared branch.
bool isButtonControl(QObject* component) {
    return qobject_cast<QPushButton*>(component) != nullptr ||
           qobject_cast<QCheckBox*>(component) != nullptr ||
           qobject_cast<QRadioButton*>(component) != nullptr ||
           qobject_cast<ui::SpeedButton*>(component) != nullptr;
}

// The controls whose caption is part of the design: labels (unless their tag is negative),
// buttons, check boxes, radio buttons, speed buttons, group boxes, panels and pages.
void translateCaption(QObject* component, const Translate& translate) {
    // Only the first matching branch of this chain runs, so each component is renamed through at
    // most one setter; AutoSizeLabel is tested ahead of QLabel and renamed through SetCaption.
    if (auto* autoSizeLabel = qobject_cast<platform::AutoSizeLabel*>(component)) {
        // A label with a negative tag keeps its text as it is.
        if (platform::Tag(autoSizeLabel) >= 0) {
            replaceText(autoSizeLabel->text(), translate,
                        [&](const QString& text) { autoSizeLabel->SetCaption(text); });
        }
    } else if (auto* label = qobject_cast<QLabel*>(component)) {
        if (platform::Tag(label) >= 0) {
            replaceText(label->text(), translate,
                        [&](const QString& text) { label->setText(text); });
        }
    } else if (isButtonControl(component)) {
        auto* button = qobject_cast<QAbstractButton*>(component);
        replaceText(button->text(), translate, [&](const QString& text) { button->setText(text); });
    } else if (auto* groupBox = qobject_cast<QGroupBox*>(component)) {
        replaceText(groupBox->title(), translate,
                    [&](const QString& text) { groupBox->setTitle(text); });
    } else if (auto* panel = qobject_cast<ui::Panel*>(component)) {
        replaceText(panel->Caption(), translate,
                    [&](const QString& text) { panel->SetCaption(text); });
    } else if (auto* navigator = qobject_cast<ui::DBNavigator*>(component)) {
        replaceText(navigator->Caption(), translate,
                    [&](const QString& text) { navigator->SetCaption(text); });
    } else if (auto* page = qobject_cast<ui::TabSheet*>(component)) {
        replaceText(page->Caption(), translate,
                    [&](const QString& text) { page->SetCaption(text); });
    }
}

void translateMenuItem(QObject* component, const Translate& translate) {
    if (auto* item = qobject_cast<QAction*>(component)) {
        replaceText(item->text(), translate, [&](const QString& text) { item->setText(text); });
    }
}

void translateRadioItems(QObject* component, const Translate& translate) {
    if (auto* group = qobject_cast<ui::RadioGroup*>(component)) {
        group->SetItems(translatedLines(group->Items(), translate));
    }
}

// Each column line holds field name, width, title and read-only flag, separated by tabs.
void translateGridColumns(QObject* component, const Translate& translate) {
    auto* grid = qobject_cast<ui::DBGrid*>(component);
    if (grid == nullptr) {
        return;
    }
    QStringList lines;
    for (const QString& line : grid->Selected()) {
        // Each line is rebuilt with exactly four fields: missing ones become empty and anything
        // after the fourth is dropped. For "TCH_NAME\t120\tName" the result is the field name,
        // 120, the translated title and "F".
        const QStringList given = line.split(QLatin1Char('\t'));
        QStringList fields{given.value(0), given.value(1), given.value(2), given.value(3)};
        if (fields.at(3).isEmpty()) {
            fields[3] = QStringLiteral("F");
        }
        replaceText(fields.at(2), translate, [&](const QString& text) { fields[2] = text; });
        lines.append(fields.join(QLatin1Char('\t')));
    }
    // The lines are stored before ApplySelected runs, so the grid applies the translated titles.
    grid->SetSelected(lines);
    grid->ApplySelected();
}

// Field names such as TCH_NAME become labels such as "Tch Name" before they are looked up.
void translateFieldLabels(QObject* component, const Translate& translate) {
    auto* dataSet = qobject_cast<platform::DataSet*>(component);
    // As with labels, a negative tag leaves every label of the data set alone.
    if (dataSet == nullptr || platform::Tag(dataSet) < 0) {
        return;
    }
    for (platform::DataSetField& field : dataSet->Fields()) {
        const QString label = field.DisplayLabel();
        // Only data fields with a label are handled; other kinds of field and empty labels are
        // skipped.
        if (field.Kind() != platform::FieldKind::Data || label.isEmpty()) {
            continue;
        }
        const QString tidy = General::CapitalizeWords(
            General::ReplaceAllText(label, QStringLiteral("_"), QStringLiteral(" ")));
        // The tidied label is set first and then its translation, so the field ends with the
        // translation; a label the dictionary lacks comes back from TranslateText trimmed, in its
        // tidied form.
        field.SetDisplayLabel(tidy);
        field.SetDisplayLabel(translate(tidy));
    }
}

} // namespace

void TTranslator::TranslateForm(QWidget* window, qint32 previous) {
    // A null window is ignored; SetLanguageID hands every open window here.
    if (window == nullptr) {
        return;
    }
    // Both columns come from language numbers, so any number but 1 or 2 reads as English; previous
    // names the language the window's texts are in now.
    const QString source = ColumnOf(previous);
    const QString target = ColumnOf(languageID_);
    // The lambda holds source and target by reference; it is used only within this call.
    const Translate translate = [&](const QString& text) {
        return TranslateText(text, source, target);
    };
    // The main window of a program shows the program's own name, which is never translated.
    if (window->objectName().compare(QLatin1String("frmMain"), Qt::CaseInsensitive) != 0) {
        replaceText(window->windowTitle(), translate,
                    [&](const QString& text) { window->setWindowTitle(text); });
    }
    // Each component goes through all seven steps in turn; a step does nothing for a kind it does
    // not cast to, so one component can have both its tool tip and its caption translated.
    for (const QPointer<QObject>& component : ui::WindowComponents(window)) {
        for (const auto step :
             {translateHint, translateNavigatorHints, translateCaption, translateMenuItem,
              translateRadioItems, translateGridColumns, translateFieldLabels}) {
            // A component already destroyed reads as null through its QPointer and is skipped for
            // the remaining steps.
            if (!component.isNull()) {
                step(component, translate);
            }
        }
    }
}

} // namespace Translat
