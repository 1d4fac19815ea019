/*
 * Fills a combo box with the archive's forms as name and id pairs sorted case-free, and maps
 * between form ids and the combo's selection. Fill leaves nothing selected, so a caller follows it
 * with Select.
 */
#include "CFormCombo.h"

#include "CStrConv.h"
#include "DataLib.h"

#include <QComboBox>

#include <algorithm>
#include <utility>
#include <vector>

namespace CFormCombo {
void Fill(QComboBox* combo, const DataLib& lib) {
    std::vector<std::pair<QString, int>> entries;
    const DLArray<Form*> forms = lib.getForms();
    for (int i = 0; i < forms.getCount(); ++i) {
        entries.emplace_back(CStrConv::ToQ(forms[i]->getName()), forms[i]->getId());
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    combo->clear();
    for (const auto& [name, id] : entries) {
        combo->addItem(name, id);
    }
    combo->setCurrentIndex(-1);
}

int Select(QComboBox* combo, int formId) {
    // Id 0 counts as no form and clears the selection without a search; an id not found also gives
    // -1.
    const int index = formId != 0 ? combo->findData(formId) : -1;
    combo->setCurrentIndex(index);
    return index;
}

int SelectedFormId(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
}
} // namespace CFormCombo
