#pragma once
// Shows one decoded picture of an image field stretched over the whole
// window, so the form sizes the picture by sizing the window. The window owns
// the picture; it takes the picture's natural size when made. The stretched
// copy is made once per size, not at every paint (pictures can be large).

#include <QPixmap>
#include <QWidget>

#include <memory>

class KitImage;

class CPictureWnd : public QWidget {
public:
    // Takes ownership of the picture (may be empty).
    explicit CPictureWnd(std::unique_ptr<KitImage> picture, QWidget* parent = nullptr);
    ~CPictureWnd() override;

    int PictureWidth() const;
    int PictureHeight() const;
    // How often the stretched copy was made (for tests).
    int ScaleCount() const { return m_nScaleCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<KitImage> m_pPicture;
    QPixmap m_scaled;
    int m_nScaleCount = 0;
};
