#pragma once
// The splitters of the main frame. After the user drags a bar: for the
// nested (item over files) splitter, row 1's height becomes the files pane
// height kept in the frame and the options; then, for either splitter, the
// options are saved (the tree column width goes along).

#include "CSplitterWnd.h"

class CMySplitterWnd : public CSplitterWnd {
public:
    explicit CMySplitterWnd(QWidget* parent = nullptr, bool bNested = false);
    bool IsNested() const { return m_bNested; }

protected:
    void OnTrackEnd() override;

private:
    bool m_bNested;
};
