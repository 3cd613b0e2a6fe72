#include "zvsetting.h"

#include "mainwindow.h"
#include "zvanswerfile.h"
#include "zvresource.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

namespace {

const char *const TabTitles[] = {"常规", "安全", "隐私", "内容", "连接", "程序", "高级"};

template <typename W>
void placeAt(W *widget, int x, int y)
{
    widget->adjustSize();
    widget->move(x, y);
}

} // namespace

ZvSetting::ZvSetting(QWidget *parent)
    : QWidget(parent)
{
    for (int i = 0; i < 7; ++i) {
        m_tabs[i] = new QWidget;
        m_pictures[i] = new QLabel(m_tabs[i]);
    }
    m_caption = new QLabel(m_tabs[0]);
    m_explanation = new QLabel(m_tabs[0]);
    m_icon = new QLabel(m_tabs[0]);
    m_address = new QLineEdit(m_tabs[0]);
    m_address->setObjectName(QStringLiteral("homepage"));
    m_defaultPage = new QPushButton(m_tabs[0]);
    m_currentPage = new QPushButton(m_tabs[0]);
    m_blankPage = new QPushButton(m_tabs[0]);
    m_dialog = new QDialog(this);
    m_tabWidget = new QTabWidget(m_dialog);
    m_yes = new QPushButton(m_dialog);
    m_no = new QPushButton(m_dialog);
    m_apply = new QPushButton(m_dialog);
    m_yes->setAutoDefault(false);
    m_no->setAutoDefault(false);
    m_apply->setAutoDefault(false);

    connect(m_yes, &QPushButton::clicked, this, &ZvSetting::pushyesbutton);
    connect(m_no, &QPushButton::clicked, this, &ZvSetting::pushnobutton);
    connect(m_defaultPage, &QPushButton::clicked, this, &ZvSetting::pushcurrentpagebutton);
    connect(m_currentPage, &QPushButton::clicked, this, &ZvSetting::setnowpage);
    connect(m_blankPage, &QPushButton::clicked, this, &ZvSetting::pushblankpagebutton);
}

ZvSetting::~ZvSetting()
{
    // The pages belong to the tab widget once laid out; those not yet placed go here.
    for (QWidget *tab : m_tabs) {
        if (!tab->parent())
            delete tab;
    }
}

QString ZvSetting::defaultHomePage()
{
    return QStringLiteral("http://www.zvportal.com/");
}

void ZvSetting::sethomepage()
{
    m_dialog->setModal(true);
    m_dialog->setWindowTitle(QStringLiteral("Internet属性"));
    m_dialog->setFixedSize(400, 450);
    m_tabWidget->move(5, 5);
    m_tabWidget->setFixedSize(390, 400);
    m_tabWidget->clear();
    for (int i = 0; i < 7; ++i)
        m_tabWidget->addTab(m_tabs[i], QString::fromUtf8(TabTitles[i]));

    for (int i = 0; i < 7; ++i) {
        m_pictures[i]->setPixmap(QPixmap(QStringLiteral(":/Image/Image/tab%1.jpg").arg(i + 1)));
        placeAt(m_pictures[i], 0, i == 0 ? 120 : 0);
    }
    m_icon->setPixmap(QPixmap(QStringLiteral(":/Image/Image/homepageicon.jpg")));
    placeAt(m_icon, 20, 40);
    m_explanation->setText(QStringLiteral("可以更改主页。"));
    placeAt(m_explanation, 60, 40);
    m_caption->setText(QStringLiteral("地址(R)"));
    placeAt(m_caption, 60, 60);
    m_address->setFixedWidth(250);
    m_address->move(120, 60);
    m_defaultPage->setText(QStringLiteral("使用默认页"));
    placeAt(m_defaultPage, 100, 90);
    m_currentPage->setText(QStringLiteral("使用当前页(C)"));
    placeAt(m_currentPage, 185, 90);
    m_blankPage->setText(QStringLiteral("使用空白页(B)"));
    placeAt(m_blankPage, 280, 90);
    m_yes->setText(QStringLiteral("确定"));
    placeAt(m_yes, 145, 420);
    m_no->setText(QStringLiteral("取消"));
    placeAt(m_no, 225, 420);
    m_apply->setText(QStringLiteral("应用"));
    placeAt(m_apply, 305, 420);
    m_dialog->show();
}

void ZvSetting::pushyesbutton()
{
    if (m_window) {
        QDomDocument &doc = m_window->answerdocument();
        m_node = doc.documentElement();
        QDomElement homepage = ZvAnswerFile::section(doc, ZvAnswerFile::Setting).firstChild().toElement();
        if (!homepage.isNull())
            homepage.setAttribute(QStringLiteral("homepage"), m_address->text());
        m_window->writeanswer();
    }
    m_dialog->close();
}

void ZvSetting::pushnobutton()
{
    m_dialog->close();
}

void ZvSetting::pushcurrentpagebutton()
{
    m_address->setText(defaultHomePage());
}

void ZvSetting::pushnowpagebutton(QUrl address)
{
    m_address->setText(ZvResource::driveAddress(address, m_root));
}

void ZvSetting::pushblankpagebutton()
{
    m_address->setText(QStringLiteral("about:blank"));
}

void ZvSetting::setpath(QString root)
{
    m_root = root;
    m_docFolder = root + QStringLiteral("/doc/");
}
