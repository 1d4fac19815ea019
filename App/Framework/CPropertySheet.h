#pragma once
// Property sheet and pages in the framework's shape: a modal dialog with one
// tab per page and OK, Cancel and Apply.
//
//     class CMyPage : public CPropertyPage {
//         bool OnInitDialog() override;  // first time the page is shown
//         bool OnSetActive() override;   // every time it comes to the front
//         bool OnKillActive() override;  // false keeps the page in front
//         void OnOK() override;          // write the page's changes
//         void OnCancel() override;      // undo what the page did meanwhile
//     };
//     CPropertySheet sheet(caption, parent, firstPage);
//     sheet.AddPage(&page1, title1); sheet.AddPage(&page2, title2);
//     sheet.DoModal();
//
// A page is initialised the first time it is shown. OK and Apply first ask
// the page in front whether it may be left, then run OnOK of every page that
// was initialised, in the order added; OK then closes the sheet with IDOK.
// Apply is enabled while some page is marked modified (SetModified) and
// disabled again after it ran. Cancel runs OnCancel of every initialised
// page, then closes with IDCANCEL. The pages are not owned by the sheet; a
// derived sheet holding them as members calls DetachPages() in its destructor.
//
// Controls (object names): "tabs", "ok", "cancel", "apply".

#include "CDialog.h"
#include "CDialogUnits.h"

#include <QWidget>

#include <vector>

class CPropertySheet;
class QPushButton;
class QTabWidget;

class CPropertyPage : public QWidget {
public:
    explicit CPropertyPage(QWidget* parent = nullptr);

    virtual bool OnInitDialog() { return true; }
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return true; }
    virtual void OnOK() {}
    virtual void OnCancel() {}

    void SetModified(bool bChanged = true);
    bool IsModified() const { return m_bModified; }
    bool IsInitialized() const { return m_bInitialized; }
    CPropertySheet* GetSheet() const { return m_pSheet; }
    CDialogUnits DialogUnits() const { return CDialogUnits(font()); }
    // Drops the sizes that the page's layouts keep, down to the innermost.
    // Qt works them out anew only when the page is shown; a page behind
    // another whose texts changed calls it, so that the sheet's size
    // counts the new texts at once and does not change when the user turns
    // to the page.
    void InvalidateLayouts();

private:
    friend class CPropertySheet;
    CPropertySheet* m_pSheet = nullptr;
    bool m_bInitialized = false;
    bool m_bModified = false;
};

class CPropertySheet : public CDialog {
public:
    // firstPage: the page in front when the sheet opens.
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page, const QString& title);
    void SetPageTitle(int index, const QString& title);
    QString GetPageTitle(int index) const;
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const { return m_pages[static_cast<size_t>(index)]; }
    int GetActiveIndex() const { return m_nActive; }
    bool SetActivePage(int index); // false when the page in front refuses to be left

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool Apply(); // false when the page in front refuses to be left

    // Takes every page out of the sheet. A sheet whose pages are its own
    // members calls it in its destructor (the members die before the base).
    void DetachPages();

    QPushButton* OKButton() const { return m_pOK; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QPushButton* ApplyButton() const { return m_pApply; }

private:
    friend class CPropertyPage;
    void PageModified();
    void Activate(int index);

    std::vector<CPropertyPage*> m_pages;
    QTabWidget* m_pTabs;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
    QPushButton* m_pApply;
    int m_nActive = -1;
    int m_nFirstPage;
    bool m_bSwitching = false;
};
