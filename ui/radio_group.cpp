/*
 * Keeps one radio button per item text in a vertical layout, adding or deleting buttons only at
 * the end.
 */
#include "radio_group.h"

#include "inner_part.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

void RadioGroup::SetItems(const QStringList& items) {
    items_ = items;
    if (layout() == nullptr) {
        setLayout(new QVBoxLayout);
    }
    while (buttons_.size() > items_.size()) {
        delete buttons_.takeLast();
    }
    while (buttons_.size() < items_.size()) {
        auto* button = new QRadioButton(this);
        // Marked as an inner part, so WindowComponents passes these buttons by.
        MarkAsInnerPart(button);
        layout()->addWidget(button);
        buttons_.append(button);
    }
    for (qsizetype i = 0; i < items_.size(); ++i) {
        buttons_.at(i)->setText(items_.at(i));
    }
}

} // namespace ui
