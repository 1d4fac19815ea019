#pragma once
// The sample of a font chooser: a framed label that shows its text in its
// font, centred, and shrinks the drawing (never the font) when the text is
// larger than the label, so that a large size keeps the label's size and
// still shows the whole sample. The label asks for no more room than its
// minimum size, whatever its font.

#include <QLabel>
#include <QRectF>
#include <QSizeF>

class CFontSample : public QLabel {
public:
    explicit CFontSample(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the text is drawn, in the label's coordinates, and at what scale.
    QRectF SampleRect() const;
    qreal SampleScale() const;

private:
    QSizeF TextSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
