#include "zvexamscreenbar.h"

#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"

#include <QEvent>
#include <QGroupBox>
#include <QPushButton>

ZvExamScreenBar::ZvExamScreenBar(QWidget *parent)
    : TZvshowscreenDialog(parent)
{
    zvGuardedVoid("TZvshowscreenDialog", "TZvshowscreenDialog", [&] {
        setObjectName(QStringLiteral("TZvshowscreenDialog"));
        resize(689, 454);
        groupBox = new QGroupBox(this);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        groupBox->setGeometry(300, 210, 161, 91);
        toolsBox = new QGroupBox(this);
        toolsBox->setObjectName(QStringLiteral("toolsBox"));
        toolsBox->setGeometry(10, 380, 671, 40);
        toolsBox->setMinimumSize(0, 40);
        toolsBox->setMaximumSize(16777215, 40);
        auto button = [this](const char *name, const QString &text, int x) {
            auto *b = new QPushButton(text, toolsBox);
            b->setObjectName(QLatin1String(name));
            b->setGeometry(x, 1, 100, 37);
            return b;
        };
        keyboradbtn = button("keyboradbtn", QStringLiteral("显示键盘"), 30);
        docbtn = button("docbtn", QStringLiteral("恢复最小化文档"), 141);
        tiganbtn = button("tiganbtn", QStringLiteral("显示题干"), 260);
        QMetaObject::connectSlotsByName(this);
        setWindowFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
        groupBox->hide();
        toolsBox->hide();
        installEventFilter(this);
        armed = false;
        showFullScreen();
        setWindowTitle(QStringLiteral("背景"));
        setStyleSheet(QStringLiteral("border-image:url(") + ZvCommon::getApppath()
                      + QStringLiteral("img/exambackgroundimg.jpg)"));
    });
}

bool ZvExamScreenBar::eventFilter(QObject *watched, QEvent *event)
{
    return zvGuarded("TZvshowscreenDialog", "eventFilter", false, [&] {
        if (watched != this || !armed || event->type() != QEvent::MouseButtonRelease || !examPage)
            return false;
        if (studentPanel)
            studentPanel->showNormal();
        commonInstance->showLangpenel();
        examPage->Controlslotcommand(QStringLiteral("viewsoft"));
        return true;
    });
}

void ZvExamScreenBar::on_tiganbtn_clicked()
{
    zvGuardedVoid("TZvshowscreenDialog", "on_tiganbtn_clicked", [&] {
        // The component is driven on the worker's thread.
        if (assessComponent && examPage)
            examPage->Controlslotcommand(QStringLiteral("viewsoft"));
        if (mode == QLatin1String("scexam") && restoreWindow && restoreWindow->isMinimized())
            restoreWindow->showNormal();
    });
}
