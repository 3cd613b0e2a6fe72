#include "zvaddressbar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExp>

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &style)
{
    auto *b = new QPushButton(QString(), parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(22, 22);
    b->setStyleSheet(style);
    return b;
}

QString plainStyle(const char *image)
{
    return QStringLiteral("QPushButton{background-color: rgb(221, 235, 249);image: url(:/Image/Image/%1);border:0px;}"
                          "QPushButton:pressed{background-color:rgb(217, 217, 217);border:1px a4a7ac}")
        .arg(QLatin1String(image));
}

QString filledStyle(const char *image)
{
    return QStringLiteral("QPushButton{background-color: rgb(221, 235, 249);image: url(:/Image/Image/%1);background-color;border:0 px;}"
                          "QPushButton:pressed{background-color:rgb(217,217, 217);border:1px a4a7ac}")
        .arg(QLatin1String(image));
}

} // namespace

ZvAddressBar::ZvAddressBar(QWidget *parent)
    : QWidget(parent)
{
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("address"));
    m_home = button(this, "home", plainStyle("homepageicon.png"));
    m_back = button(this, "back", plainStyle("back.png"));
    m_forward = button(this, "forward", plainStyle("forward.png"));
    m_refresh = button(this, "refresh", filledStyle("Refesh.png"));
    m_go = button(this, "go", filledStyle("go.png"));
    m_go->hide();
    m_layout = new QHBoxLayout(this);
    m_layout->addWidget(m_back);
    m_layout->addWidget(m_forward);
    m_layout->addWidget(m_refresh);
    m_layout->addWidget(m_field);
    m_layout->addWidget(m_home);
    m_layout->setContentsMargins(0, 0, 0, 0);

    connect(m_back, &QPushButton::clicked, this, &ZvAddressBar::back);
    connect(m_forward, &QPushButton::clicked, this, &ZvAddressBar::forward);
    connect(m_home, &QPushButton::clicked, this, &ZvAddressBar::homePage);
    connect(m_refresh, &QPushButton::clicked, this, &ZvAddressBar::srefeshpage);
    connect(m_field, &QLineEdit::returnPressed, this, &ZvAddressBar::handleGoToSite);
    connect(m_go, &QPushButton::clicked, this, &ZvAddressBar::handleGoToSite);
}

void ZvAddressBar::handleGoToSite()
{
    emit go(QUrl(m_field->text(), QUrl::TolerantMode));
}

void ZvAddressBar::changeUrl(QUrl address)
{
    m_field->setText(address.toString());
}

void ZvAddressBar::change(QString text)
{
    if (!text.contains(QRegExp(QStringLiteral("^http://|https://"))))
        return;
    ++m_position;
    m_field->setText(text);
    m_count = m_position;
    m_addresses << text;
}

void ZvAddressBar::setpath(QString root)
{
    m_docFolder = root + QStringLiteral("/doc");
}

void ZvAddressBar::countminus()
{
    if (m_position > 3) {
        m_position -= 2;
        m_field->setText(m_addresses.value(m_position - 1));
    }
}

void ZvAddressBar::countplus()
{
    if (m_position + 1 < m_count) {
        m_position += 2;
        m_field->setText(m_addresses.value(m_position - 1));
    }
}

void ZvAddressBar::testproxy()
{
    m_proxy.clearproxy();
}
