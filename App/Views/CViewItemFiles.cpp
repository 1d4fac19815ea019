#include "CViewItemFiles.h"

#include "CDateFormat.h"
#include "CDialogUnits.h"
#include "CFileDlg.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CNotifyListCtrl.h"
#include "CQuorvaneDoc.h"
#include "CStrConv.h"
#include "CTipButton.h"
#include "CViewItem.h"
#include "File.h"
#include "Item.h"
#include "LangText.h"

#include <QHeaderView>
#include <QTreeWidgetItem>

#include <algorithm>
#include <vector>

namespace {

struct Column {
    const char16_t* key;
    int width;
    Qt::Alignment align;
};
const Column kColumns[5] = {
    {u"STR_LIST_COLUMN_NAME", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {u"STR_LIST_COLUMN_CREATED", 100, Qt::AlignRight | Qt::AlignVCenter},
    {u"STR_LIST_COLUMN_COMPRESSED", 100, Qt::AlignRight | Qt::AlignVCenter},
    {u"STR_LIST_COLUMN_UNCOMPRESSED", 100, Qt::AlignRight | Qt::AlignVCenter},
    {u"STR_LIST_COLUMN_RATIO", 100, Qt::AlignRight | Qt::AlignVCenter},
};
constexpr int kFileIcon = 15;

// The widths of kColumns are the least; titles and dates in the current font
// and language may need more.
void FitColumns(QTreeWidget* list) {
    for (int c = 0; c < 5; ++c) {
        const int need = std::max(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c),
                                  list->header()->sectionSizeHint(c));
        list->setColumnWidth(c, std::max(kColumns[c].width, need));
    }
}

// The item the panes show, looked up by id.
Item* ShownItem() {
    return g_pDoc != nullptr ? g_pDoc->CurrentItem() : nullptr;
}

} // namespace

CViewItemFiles::CViewItemFiles(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CViewItemFiles"));
    setFocusPolicy(Qt::TabFocus);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    m_pList = new CNotifyListCtrl(this);
    m_pList->setObjectName(QStringLiteral("list1122"));
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSortingEnabled(false);
    m_pList->setColumnCount(5);
    m_pList->header()->setSectionsClickable(false);
    m_pList->header()->setStretchLastSection(false);
    m_pList->setIconSize(QSize(16, 16));
    const CDialogUnits du(f);
    const QSize button(du.ToPixelsX(45), du.ToPixelsY(11));
    struct Def {
        QPushButton** slot;
        const char* name;
    } defs[] = {{&m_pAdd, "button1123"}, {&m_pSaveAs, "button1124"}, {&m_pRemove, "button1125"}};
    for (const Def& d : defs) {
        auto* b = new CTipButton(this);
        b->SetArrowCursor();
        b->setObjectName(QLatin1String(d.name));
        b->setFlat(true);
        b->resize(button);
        b->hide();
        *d.slot = b;
    }
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pSaveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (row != nullptr) {
            OnSaveAs();
        }
    });
}

CViewItemFiles::~CViewItemFiles() {
    if (g_pDoc != nullptr && g_pDoc->m_pViewItemFiles == this) {
        g_pDoc->m_pViewItemFiles = nullptr;
    }
}

QString CViewItemFiles::RatioText(uint32_t storedSize, uint32_t plainSize) {
    if (plainSize == 0) {
        return QStringLiteral("0.00");
    }
    return QString::asprintf("%.2f",
                             static_cast<double>(storedSize) / (static_cast<double>(plainSize) * 0.01));
}

void CViewItemFiles::OnInitialUpdate() {
    if (g_pDoc != nullptr) {
        g_pDoc->m_pViewItemFiles = this;
    }
    UpdateButtons(false, false);
    for (int c = 0; c < 5; ++c) {
        m_pList->setColumnWidth(c, kColumns[c].width);
        m_pList->headerItem()->setTextAlignment(c, kColumns[c].align);
    }
    m_bInitialised = true;
    OnUpdate(nullptr, 0, nullptr);
    FitButtons();
    LayoutControls();
    m_pAdd->show();
    m_pSaveAs->show();
    m_pRemove->show();
}

void CViewItemFiles::SetTexts() {
    m_pAdd->setText(GetLangText(u"ID_BTN_ADD"));
    m_pRemove->setText(GetLangText(u"ID_BTN_REMOVE"));
    m_pSaveAs->setText(GetLangText(u"ID_BTN_SAVEAS"));
    if (m_bInitialised) {
        FitButtons();
        LayoutControls();
    }
    QStringList titles;
    for (const Column& c : kColumns) {
        titles << GetLangText(c.key);
    }
    m_pList->setHeaderLabels(titles);
    FitColumns(m_pList);
}

void CViewItemFiles::OnLanguageChanged() {
    SetTexts();
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    const QString dateFormat = GetLangText(u"STR_DATEFORMAT");
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pList->topLevelItem(i);
        int err = 0;
        if (const File* f = doc->m_dataLib.findFile(row->data(0, Qt::UserRole).toInt(), &err)) {
            row->setText(1, CDateFormat::Format(dateFormat, f->dateCreated));
        }
    }
    FitColumns(m_pList);
}

void CViewItemFiles::OnUpdate(CView*, long, void*) {
    SetTexts();
    {
        const QSignalBlocker block(m_pList);
        m_pList->clear();
    }
    m_nSelectedFileId = 0;
    CQuorvaneDoc* doc = g_pDoc;
    Item* item = ShownItem();
    if (doc == nullptr || doc->m_bItemLocked || item == nullptr || CViewItem::IsItemLocked(item->getId())) {
        UpdateButtons(false, true);
        return;
    }
    UpdateButtons(false, false);
    struct Row {
        QString name;
        const File* file;
    };
    std::vector<Row> rows;
    const DLArray<int> ids = item->getFiles();
    for (int i = 0; i < ids.getCount(); ++i) {
        int err = 0;
        if (const File* f = doc->m_dataLib.findFile(ids[i], &err)) {
            rows.push_back({CFileDlg::BaseName(CStrConv::ToQ(f->originalName)), f});
        }
    }
    // The list keeps itself sorted by name.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    const QString dateFormat = GetLangText(u"STR_DATEFORMAT");
    const QIcon icon = doc->GetIcon(kFileIcon);
    for (const Row& r : rows) {
        auto* row = new QTreeWidgetItem(m_pList);
        const auto stored = static_cast<uint32_t>(r.file->storedSize);
        const auto plain = static_cast<uint32_t>(r.file->plainSize);
        row->setText(0, r.name);
        row->setText(1, CDateFormat::Format(dateFormat, r.file->dateCreated));
        row->setText(2, QString::number(r.file->storedSize));
        row->setText(3, QString::number(r.file->plainSize));
        row->setText(4, RatioText(stored, plain));
        row->setIcon(0, icon);
        row->setData(0, Qt::UserRole, r.file->getId());
        for (int c = 0; c < 5; ++c) {
            row->setTextAlignment(c, kColumns[c].align);
        }
    }
    FitColumns(m_pList);
    m_pList->setFocus();
    if (m_pList->topLevelItemCount() > 0) {
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
}

void CViewItemFiles::UpdateButtons(bool bHaveSelection, bool bItemLocked) {
    m_pRemove->setEnabled(bHaveSelection);
    m_pSaveAs->setEnabled(bHaveSelection);
    const bool others = !bItemLocked || bHaveSelection;
    m_pAdd->setEnabled(others);
    m_pList->setEnabled(others);
}

void CViewItemFiles::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (!selected.isEmpty()) {
        UpdateButtons(true, false);
        m_nSelectedFileId = selected.first()->data(0, Qt::UserRole).toInt();
    } else {
        UpdateButtons(false, false);
        m_nSelectedFileId = 0;
    }
}

void CViewItemFiles::OnAdd() {
    CFileDlg dlg;
    if (!dlg.OpenFile(QString(), u"All files (*.*)\0*.*\0", g_pMainFrame)) {
        return;
    }
    const QString path = dlg.GetPathName();
    Item* item = ShownItem();
    if (item == nullptr || CViewItem::IsItemLocked(item->getId())) {
        return;
    }
    if (item->addFile(CStrConv::ToDL(path)) != 0) {
        CMessageBox::Show(g_pMainFrame,
                          GetLangFormat(QStringLiteral("STR_ERROR_ADDFILE_DEFINTION"),
                                        CStrConv::ToDL(GetLangText(u"STR_ERROR_ADDFILE1")),
                                        CStrConv::ToDL(path),
                                        CStrConv::ToDL(GetLangText(u"STR_ERROR_ADDFILE2"))),
                          CMessageBox::AppTitle(), MB_ICONEXCLAMATION);
        return;
    }
    OnUpdate(nullptr, 0, nullptr);
}

void CViewItemFiles::OnRemove() {
    QTreeWidgetItem* row = m_pList->currentItem();
    if (row == nullptr || m_nSelectedFileId == 0) {
        return;
    }
    if (CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_QUESTION_DEL_FILEVIEW"), CMessageBox::AppTitle(),
                          MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        return;
    }
    if (Item* item = ShownItem()) {
        item->removeFile(m_nSelectedFileId);
    }
    int index = m_pList->indexOfTopLevelItem(row);
    delete row;
    const int count = m_pList->topLevelItemCount();
    if (index >= count) {
        index = count - 1;
    }
    m_pList->setFocus();
    if (index >= 0) {
        m_pList->setCurrentItem(m_pList->topLevelItem(index));
    } else {
        // The last row went: nothing is selected any more.
        m_nSelectedFileId = 0;
        UpdateButtons(false, false);
    }
}

void CViewItemFiles::OnSaveAs() {
    QTreeWidgetItem* row = m_pList->currentItem();
    if (row == nullptr || m_nSelectedFileId == 0 || g_pDoc == nullptr) {
        return;
    }
    const int id = m_nSelectedFileId;
    CFileDlg dlg;
    if (!dlg.SaveFile(CFileDlg::BaseName(row->text(0)), u"All files (*.*)\0*.*\0", g_pMainFrame)) {
        return;
    }
    if (g_pDoc->m_dataLib.exportFile(id, CStrConv::ToDL(dlg.GetPathName())) != 0) {
        CMessageBox::Show(g_pMainFrame, GetLangText(u"STR_ERROR_SAVEAS"), CMessageBox::AppTitle(),
                          MB_ICONEXCLAMATION);
    }
}

void CViewItemFiles::FitButtons() {
    // The template's size, or wider when a language's texts need it (the
    // three stay equally wide, as the layout expects).
    const CDialogUnits du(font());
    int w = du.ToPixelsX(45);
    int h = du.ToPixelsY(11);
    for (QPushButton* b : {m_pAdd, m_pSaveAs, m_pRemove}) {
        w = std::max(w, b->sizeHint().width());
        h = std::max(h, std::min(b->sizeHint().height(), 20));
    }
    for (QPushButton* b : {m_pAdd, m_pSaveAs, m_pRemove}) {
        b->resize(w, h);
    }
}

void CViewItemFiles::LayoutControls() {
    if (!m_bInitialised) {
        return;
    }
    const int r = width();
    const int b = m_pAdd->width() + 5;
    m_pRemove->move(r - b, 1);
    m_pSaveAs->move(r - 2 * b, 1);
    m_pAdd->move(r - 3 * b, 1);
    m_pList->setGeometry(0, 22, r + 3, std::max(height() - 22, 0));
}

void CViewItemFiles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}
