/*
 * Draws a fixed-size logo with a wave animation driven by a timer, and emits clicked() on a left
 * click. The timer advances frame_ every 90 ms and wraps it at kFrames. start() runs the animation
 * and stop() returns the logo to its still picture.
 */
#include "LogoWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace rvf {

LogoWidget::LogoWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Quellmark Logo"));
    setFixedSize(kWidth, kHeight);
    setToolTip(QStringLiteral("Quellmark"));
    setCursor(Qt::PointingHandCursor);
    timer_.setInterval(90);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void LogoWidget::start()
{
    // This guard keeps a running timer from being restarted, so repeated start() calls leave its
    // timing unchanged.
    if (!timer_.isActive())
        timer_.start();
}

void LogoWidget::stop()
{
    timer_.stop();
    // Frame 0 draws no wave, so stopping shows the still logo.
    frame_ = 0;
    update();
}

void LogoWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the logo before its release is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    // The event is also passed to the base class whether or not a click was emitted.
    QWidget::mouseReleaseEvent(event);
}

void LogoWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the one-pixel outline on pixel centres, so its edges are not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(0x1d, 0x3b, 0x5c));
    p.setBrush(QColor(0x2f, 0x5f, 0x96));
    p.drawRoundedRect(box, 3, 3);

    // The satellite at the left, the receiver's dish at the right end of the
    // name; a wave travels between them, one step a frame.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xc0, 0x40));
    p.drawRect(QRectF(4, 8, 3, 6));
    p.drawRect(QRectF(10, 8, 3, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 9, 3, 4));

    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(16, 0, kWidth - 20, kHeight), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quellmark"));

    if (frame_ > 0) {
        // Frame 1 places the wave just right of x = 14, and frame kFrames-1 places it at kWidth -
        // 8.
        const qreal x = 14 + (kWidth - 22) * frame_ / qreal(kFrames - 1);
        p.setPen(QPen(QColor(0xf0, 0xc0, 0x40), 1.5));
        p.setBrush(Qt::NoBrush);
        for (int ring = 0; ring < 2; ++ring) {
            const qreal r = 3 + ring * 3;
            // Qt measures angles in sixteenths of a degree: each ring is a 100° arc from -50° to
            // +50°, opening to the right, with radius 3 and then 6.
            p.drawArc(QRectF(x - r, kHeight / 2.0 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
        }
    }
}

} // namespace rvf
