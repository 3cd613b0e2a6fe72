// A small floating dialog dragged with the left button; a click without a
// move hides it and asks for the teacher's knowledge-point editor. Nothing in
// the client creates it.
#pragma once

#include "tzvparentdialog.h"

#include <QPoint>

class smallbutton : public TZVParentDialog
{
    Q_OBJECT

public:
    explicit smallbutton(QWidget *parent = nullptr);

    bool moved = false;
    QPoint dragOffset;

signals:
    void teacherdlgshow();

public slots:
    void smalldlgshow();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
