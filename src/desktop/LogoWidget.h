#pragma once
// The maker's logo in the top-right corner of the main window. While a
// transfer runs it plays a short animation over and over (a signal sweeping
// from a satellite to the receiver); stopped, it shows the first frame. The
// frames are drawn here rather than shipped as pictures. A click on it says so;
// the main window opens the program's web page.

#include <QTimer>
#include <QWidget>

namespace rvf {

class LogoWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 93;
    static constexpr int kHeight = 22;
    static constexpr int kFrames = 12;

    explicit LogoWidget(QWidget *parent = nullptr);

    void start();
    void stop();
    bool running() const { return timer_.isActive(); }
    int frame() const { return frame_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTimer timer_;
    int frame_ = 0;
};

} // namespace rvf
