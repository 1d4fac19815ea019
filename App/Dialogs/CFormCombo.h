#pragma once
// Fills a drop-down list with the archive's forms, sorted by name without
// case, each entry carrying its form id (Qt::UserRole), and selects the entry
// of a form id (none when the id is not among them).

class DataLib;
class QComboBox;

namespace CFormCombo {
void Fill(QComboBox* combo, const DataLib& lib);
int Select(QComboBox* combo, int formId);
int SelectedFormId(const QComboBox* combo); // 0 when nothing is selected
} // namespace CFormCombo
