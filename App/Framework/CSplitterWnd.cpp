/*
 * Wraps QSplitter as a static grid of one row or one column, where pane i is splitter index i.
 * Each PaneInfo keeps the pane's widget, ideal size and minimum. RecalcLayout, or the first resize
 * after it, turns the ideal sizes into splitter sizes, and a drag or a release on a handle stores
 * the current sizes back as ideal. SetPane swaps widgets in place and retires old ones with
 * deleteLater after detaching their views. OnCmdMsg offers a command to the panes before the
 * splitter's own table.
 */
#include "CSplitterWnd.h"

#include "CDocument.h"
#include "CView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

CSplitterWnd::CSplitterWnd(QWidget* parent) : QSplitter(parent) {
    setChildrenCollapsible(true);
    setHandleWidth(4);
    // splitterMoved fires while the bar is dragged, so the ideal sizes follow it continuously.
    connect(this, &QSplitter::splitterMoved, this, [this](int, int) { StoreCurrentAsIdeal(); });
}

CSplitterWnd::~CSplitterWnd() = default;

bool CSplitterWnd::CreateStatic(int nRows, int nCols) {
    // Rejects a grid that is neither one row nor one column, such as 2 x 2, and any second call
    // once panes exist.
    if (nRows < 1 || nCols < 1 || (nRows > 1 && nCols > 1) || !m_panes.empty()) {
        return false;
    }
    m_nRows = nRows;
    m_nCols = nCols;
    setOrientation(nRows > 1 ? Qt::Vertical : Qt::Horizontal);
    m_panes.resize(static_cast<size_t>(nRows * nCols));
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // Placeholders keep the indices of the splitter equal to pane indices.
        auto* placeholder = new QWidget;
        insertWidget(static_cast<int>(i), placeholder);
        // Only the last pane stretches, so growth of the splitter goes to it.
        setStretchFactor(static_cast<int>(i), i + 1 == m_panes.size() ? 1 : 0);
    }
    return true;
}

int CSplitterWnd::IndexOf(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) {
        return -1;
    }
    // In a 1 x n grid the index is the column, in an n x 1 grid the row; (0, 2) in a 1 x 3 grid
    // gives 2.
    return m_nRows > 1 ? row : col;
}

QWidget* CSplitterWnd::GetPane(int row, int col) const {
    const int i = IndexOf(row, col);
    return i < 0 ? nullptr : m_panes[static_cast<size_t>(i)].widget;
}

void CSplitterWnd::DetachViews(QWidget* pWidget) {
    if (pWidget == nullptr) {
        return;
    }
    QList<QWidget*> all = pWidget->findChildren<QWidget*>();
    all.prepend(pWidget);
    for (QWidget* w : all) {
        if (auto* v = dynamic_cast<CView*>(w); v != nullptr && v->GetDocument() != nullptr) {
            v->GetDocument()->RemoveView(v);
        }
    }
}

void CSplitterWnd::SetPane(int row, int col, QWidget* pWidget, QSize idealSize) {
    const int i = IndexOf(row, col);
    if (i < 0 || pWidget == nullptr) {
        return;
    }
    QWidget* old = widget(i);
    if (old != pWidget) {
        if (pWidget->parentWidget() == this) {
            // QSplitter took a child made with this parent in as a pane of its own.
            pWidget->setParent(nullptr);
        }
        replaceWidget(i, pWidget);
    }
    // Keeps the rule that only the last pane stretches for the widget just put in.
    setStretchFactor(i, i + 1 == static_cast<int>(m_panes.size()) ? 1 : 0);
    pWidget->show();
    // The old widget leaves the splitter and its document now but is deleted only later, so code
    // still running inside it can return first.
    if (old != nullptr && old != pWidget) {
        DetachViews(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    PaneInfo& p = m_panes[static_cast<size_t>(i)];
    p.widget = pWidget;
    // Only the size along the splitter counts: the width for a row of columns, the height for a
    // column of rows. An invalid QSize() gives -1 and becomes 0.
    p.ideal = orientation() == Qt::Horizontal ? idealSize.width() : idealSize.height();
    if (p.ideal < 0) {
        p.ideal = 0;
    }
}

void CSplitterWnd::CreateView(int row, int col, CView* pView, QSize idealSize, CDocument* pDoc) {
    QWidget* w = pView == nullptr ? nullptr : pView->GetWidget();
    if (w == nullptr) {
        return;
    }
    if (pDoc != nullptr) {
        pDoc->AddView(pView);
    }
    SetPane(row, col, w, idealSize);
}

void CSplitterWnd::DeletePane(int row, int col) {
    const int i = IndexOf(row, col);
    if (i < 0 || m_panes[static_cast<size_t>(i)].widget == nullptr) {
        return;
    }
    // A fresh placeholder keeps the splitter index in place. The widget is then recorded as
    // nullptr, so GetPane reports the pane empty.
    SetPane(row, col, new QWidget, QSize());
    m_panes[static_cast<size_t>(i)].widget = nullptr;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
    const int i = IndexOf(0, col);
    // Column info applies only to a single-row splitter; on a stacked one the call does nothing.
    if (i >= 0 && m_nRows == 1) {
        m_panes[static_cast<size_t>(i)].ideal = std::max(0, cxIdeal);
        m_panes[static_cast<size_t>(i)].min = std::max(0, cxMin);
    }
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
    const int i = IndexOf(0, col);
    cxCur = cxMin = 0;
    if (i >= 0 && m_nRows == 1) {
        cxCur = CurrentSize(i);
        cxMin = m_panes[static_cast<size_t>(i)].min;
    }
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
    const int i = IndexOf(row, 0);
    if (i >= 0 && m_nCols == 1) {
        m_panes[static_cast<size_t>(i)].ideal = std::max(0, cyIdeal);
        m_panes[static_cast<size_t>(i)].min = std::max(0, cyMin);
    }
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
    const int i = IndexOf(row, 0);
    cyCur = cyMin = 0;
    if (i >= 0 && m_nCols == 1) {
        cyCur = CurrentSize(i);
        cyMin = m_panes[static_cast<size_t>(i)].min;
    }
}

void CSplitterWnd::RecalcLayout() {
    // Before the splitter has its real size (the frame not shown yet) the sizes
    // are applied at the first resize instead.
    m_bLayoutPending = true;
    if (isVisible()) {
        ApplyLayout();
    }
}

void CSplitterWnd::ApplyLayout() {
    m_bLayoutPending = false;
    if (m_panes.empty()) {
        return;
    }
    // Example: width 500, handle 4 and three panes with ideal sizes 200 and 400 give 8 for handles
    // and 492 to share. Pane 0 gets 200, pane 1 gets min(400, 292) = 292, and the last pane gets
    // 0. Earlier panes win and the last takes what is left.
    const int total = orientation() == Qt::Horizontal ? width() : height();
    const int handles = handleWidth() * (static_cast<int>(m_panes.size()) - 1);
    int rest = std::max(0, total - handles);
    QList<int> s;
    for (size_t i = 0; i + 1 < m_panes.size(); ++i) {
        const int want = std::min(m_panes[i].ideal, rest);
        s.append(want);
        rest -= want;
    }
    s.append(rest);
    setSizes(s);
}

void CSplitterWnd::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // Applies a layout deferred by RecalcLayout once the splitter has a real size.
    if (m_bLayoutPending) {
        ApplyLayout();
    }
}

int CSplitterWnd::CurrentSize(int index) const {
    // While the layout is pending, sizes() do not yet hold the ideal sizes, so a non-last pane
    // reports its ideal size.
    if (m_bLayoutPending && index + 1 < static_cast<int>(m_panes.size())) {
        return m_panes[static_cast<size_t>(index)].ideal;
    }
    return sizes().value(index);
}

void CSplitterWnd::StoreCurrentAsIdeal() {
    const QList<int> s = sizes();
    for (int i = 0; i < s.size() && i < static_cast<int>(m_panes.size()); ++i) {
        m_panes[static_cast<size_t>(i)].ideal = s[i];
    }
}

bool CSplitterWnd::OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) {
    // Row-major; copy first: a handler may replace a pane.
    std::vector<QPointer<QWidget>> panes;
    for (const PaneInfo& p : m_panes) {
        panes.emplace_back(p.widget);
    }
    for (const QPointer<QWidget>& w : panes) {
        if (w.isNull()) {
            continue;
        }
        auto* target = dynamic_cast<CCmdTarget*>(w.data());
        if (target == nullptr) {
            continue;
        }
        // A pane replaced meanwhile takes nothing more.
        const bool current = std::any_of(m_panes.begin(), m_panes.end(),
                                         [&w](const PaneInfo& p) { return p.widget == w.data(); });
        if (!current) {
            continue;
        }
        if (target->OnCmdMsg(nID, nCode, pCmdUI)) {
            return true;
        }
    }
    // No pane accepted, so the splitter's own table is tried last.
    return DispatchOwn(nID, nCode, pCmdUI);
}

// Does nothing by default.
void CSplitterWnd::OnTrackEnd() {}

QSplitterHandle* CSplitterWnd::createHandle() {
    QSplitterHandle* h = QSplitter::createHandle();
    // The splitter filters each handle's events to catch the left-button release.
    h->installEventFilter(this);
    return h;
}

bool CSplitterWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // After the handle finished its own handling (sizes are final then).
        QPointer<CSplitterWnd> self(this);
        // A zero-delay timer runs after the event loop is back, and self guards against a splitter
        // destroyed before then. The event itself still goes on to the base filter.
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->StoreCurrentAsIdeal();
                self->OnTrackEnd();
            }
        });
    }
    return QSplitter::eventFilter(watched, event);
}
