#include "tprogressview.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvitemplaces.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ZvProgressView::ZvProgressView(QWidget *parent)
    : Tprogressview(parent)
{
    zvGuardedVoid("Tprogressview", "Tprogressview", [&] {
        setObjectName(QStringLiteral("Tprogressview"));
        resize(505, 99);
        groupBox = new QGroupBox(this);
        groupBox->setGeometry(9, 9, 487, 81);
        progressBar = new QProgressBar(groupBox);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        progressBar->setGeometry(14, 39, 461, 31);
        progressBar->setMinimumSize(0, 20);
        progressBar->setRange(0, 100);
        label_2 = new QLabel(groupBox);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setGeometry(24, 10, 481, 20);
        label_2->setStyleSheet(QStringLiteral("border:0px"));
        contentlayout()->addWidget(groupBox);

        settitletext(QStringLiteral("提示"));
        setWindowTitle(QStringLiteral("进度条"));
        progressBar->setValue(0);
        label_2->setText(QStringLiteral("正在处理中请稍候....."));
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        resize(505, 150);
        progressBar->setStyleSheet(
            QStringLiteral("QProgressBar::chunk{\tbackground-image: url(") + appPath
            + QStringLiteral("img/processbar.png);margin-top:3px;argin-bottom:3px;margin-left:3px;margin-right:3px;"
                             "border-radius: 10px;}QProgressBar {border: 2px solid #06c1a5; text-align: center;"
                             "border-radius:15px; }"));
    });
}

void ZvProgressView::install()
{
    Tprogressview::setFactory([](QWidget *parent) -> Tprogressview * { return new ZvProgressView(parent); });
}

void ZvProgressView::inidata()
{
    zvGuardedVoid("Tprogressview", "inidata", [&] {
        const int half = ZvItemPlaces::availableArea().height() / 2;
        setGeometry(300, half - 150, 556, 150);
        resize(556, 150);
        label_2->clear();
        progressBar->setValue(0);
        hide();
        showNormal();
    });
}

void ZvProgressView::updateprocess(int step, const QString &text)
{
    zvGuardedVoid("Tprogressview", "updateprocess", [&] {
        label_2->setText(QStringLiteral("正在") + text + QStringLiteral(",请稍候....."));
        // A value above the maximum is refused by the bar: it keeps the old one.
        progressBar->setValue(progressBar->value() + step);
        showNormal();
    });
}

void ZvProgressView::hidewindow()
{
    zvGuardedVoid("Tprogressview", "hidewindow", [&] {
        setVisible(true);
        setVisible(false);
    });
}

void ZvProgressView::reject()
{
    // Escape must not end the dialog while a job runs.
}
