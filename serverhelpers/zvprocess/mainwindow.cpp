#include "mainwindow.h"

#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

MainWindow::MainWindow(const QString &picturePath, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(400, 300);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);
    m_label = new QLabel(QStringLiteral("TextLabel"), central);
    m_label->setObjectName(QStringLiteral("label"));
    layout->addWidget(m_label);
    setCentralWidget(central);

    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(title());
    setFixedWidth(FixedWidth);
    setFixedHeight(FixedHeight);

    m_movie = new QMovie(picturePath, QByteArray(), this);
    m_label->setMovie(m_movie);
    m_movie->start();
}

QString MainWindow::title()
{
    return QString::fromUtf8("考试代理进度框");
}
