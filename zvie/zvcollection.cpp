#include "zvcollection.h"

#include "mainwindow.h"
#include "zvanswerfile.h"
#include "zvresource.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace {

template <typename W>
W *made(QWidget *parent, const char *name)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->hide();
    return widget;
}

template <typename W>
void placeAt(W *widget, const QString &text, int x, int y, int width = 0)
{
    widget->setText(text);
    if (width > 0)
        widget->setFixedWidth(width);
    else
        widget->adjustSize();
    widget->move(x, y);
    widget->show();
}

} // namespace

Zvcollection::Zvcollection(QWidget *parent)
    : QWidget(parent)
{
    m_addDialog = new QDialog(this);
    m_addDialog->setObjectName(QStringLiteral("adddialog"));
    m_organiseDialog = new QDialog(this);
    m_organiseDialog->setObjectName(QStringLiteral("organisedialog"));
    m_ok = made<QPushButton>(m_addDialog, "ok");
    m_cancel = made<QPushButton>(m_addDialog, "cancel");
    m_customise = made<QPushButton>(m_addDialog, "customise");
    m_name = made<QLineEdit>(m_addDialog, "name");
    m_address = made<QLineEdit>(m_addDialog, "address");
    m_nameCaption = made<QLabel>(m_addDialog, "namecaption");
    m_message = made<QLabel>(m_addDialog, "message");
    m_offline = made<QCheckBox>(m_addDialog, "offline");
    m_rename = made<QPushButton>(m_organiseDialog, "rename");
    m_delete = made<QPushButton>(m_organiseDialog, "delete");
    m_createFolder = made<QPushButton>(m_organiseDialog, "createfolder");
    m_moveToFolder = made<QPushButton>(m_organiseDialog, "movetofolder");
    m_close = made<QPushButton>(m_organiseDialog, "close");
    m_instructions = made<QLabel>(m_organiseDialog, "instructions");
    m_list = made<QListWidget>(m_organiseDialog, "list");
    m_group = made<QGroupBox>(m_organiseDialog, "group");
    m_currentName = made<QLabel>(m_organiseDialog, "currentname");
    m_folderInfo = made<QLabel>(m_organiseDialog, "folderinfo");
    for (QPushButton *button : {m_ok, m_cancel, m_customise, m_rename, m_delete, m_createFolder, m_moveToFolder, m_close})
        button->setAutoDefault(false);

    connect(m_ok, &QPushButton::clicked, this, &Zvcollection::clickokbutton);
    connect(m_cancel, &QPushButton::clicked, this, &Zvcollection::clicknobutton);
    // Made once, so that one click runs its slot once however often the
    // organise dialog was opened.
    connect(m_list, &QListWidget::currentTextChanged, m_currentName, &QLabel::setText);
    connect(m_delete, &QPushButton::clicked, this, &Zvcollection::pushlistdeletebutton);
    connect(m_close, &QPushButton::clicked, this, &Zvcollection::pushnobutton);
}

QString Zvcollection::recordedAddress(const QString &address) const
{
    QString text = ZvResource::driveAddress(QUrl(address), m_root);
    text.remove(QStringLiteral("file:///"));
    text.remove(QStringLiteral("/resource/"));
    if (!m_root.isEmpty())
        text.remove(m_root);
    return text;
}

void Zvcollection::addcollectionpage(QUrl address)
{
    m_addDialog->setModal(true);
    m_addDialog->setFixedSize(430, 100);
    m_addDialog->setWindowTitle(QStringLiteral("添加到收藏夹"));
    placeAt(m_nameCaption, QStringLiteral("名称(N)"), 10, 70);
    placeAt(m_name, QStringLiteral("书签"), 80, 70, 240);
    placeAt(m_message, QStringLiteral("Internet Explorer将把该页添加到您的收藏\n夹列表中"), 80, 10);
    placeAt(m_offline, QStringLiteral("允许脱机使用"), 80, 50);
    placeAt(m_ok, QStringLiteral("确定"), 325, 10, 100);
    placeAt(m_cancel, QStringLiteral("取消"), 325, 40, 100);
    placeAt(m_customise, QStringLiteral("自定义"), 325, 70, 100);
    placeAt(m_address, address.toString(), 100, 130);
    m_addDialog->show();
}

void Zvcollection::clickokbutton()
{
    const QString name = m_name->text();
    const QString url = recordedAddress(m_address->text());
    if (m_window) {
        QDomDocument &doc = m_window->answerdocument();
        m_node = doc.documentElement();
        QDomElement favourites = ZvAnswerFile::section(doc, ZvAnswerFile::Collection);
        if (!favourites.isNull()) {
            bool replaced = false;
            for (QDomNode child = favourites.firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (ZvAnswerFile::attribute(child, QStringLiteral("name")) != name)
                    continue;
                const auto answer = QMessageBox::warning(m_addDialog, QStringLiteral("警告"),
                                                         QStringLiteral("有相同名字的收藏网页了，是否覆盖?"),
                                                         QMessageBox::Yes | QMessageBox::No);
                if (answer == QMessageBox::Yes) {
                    child.toElement().setAttribute(QStringLiteral("url"), url);
                    child.toElement().setAttribute(QStringLiteral("name"), name);
                    replaced = true;
                }
            }
            if (!replaced) {
                QDomElement page = doc.createElement(QStringLiteral("page"));
                page.setAttribute(QStringLiteral("url"), url);
                page.setAttribute(QStringLiteral("name"), name);
                favourites.appendChild(page);
            }
        }
        m_window->writeanswer();
    }
    m_addDialog->close();
}

void Zvcollection::clicknobutton()
{
    m_addDialog->close();
}

void Zvcollection::fillList()
{
    m_list->clear();
    if (!m_window)
        return;
    m_node = m_window->answerdocument().documentElement();
    const QDomElement favourites = ZvAnswerFile::section(m_window->answerdocument(), ZvAnswerFile::Collection);
    for (QDomNode child = favourites.firstChild(); !child.isNull(); child = child.nextSibling())
        m_list->addItem(ZvAnswerFile::attribute(child, QStringLiteral("name")));
}

void Zvcollection::arrangement()
{
    m_organiseDialog->setFixedSize(500, 340);
    m_organiseDialog->setWindowTitle(QStringLiteral("整理收藏夹"));
    m_list->setFixedSize(250, 280);
    m_list->move(235, 10);
    m_list->show();
    placeAt(m_instructions,
            QStringLiteral("要新建文件夹，请单击“创建文件夹”按\n钮。要删除或重命名项目，请先选定项\n目，然后单机“删除”或“重命名”按\n钮。"),
            10, 10);
    placeAt(m_createFolder, QStringLiteral("创建文件夹(C)"), 10, 70, 100);
    placeAt(m_rename, QStringLiteral("重命名(R)"), 120, 70, 100);
    placeAt(m_moveToFolder, QStringLiteral("移至文件夹(M)"), 10, 100, 100);
    placeAt(m_delete, QStringLiteral("删除(D)"), 120, 100, 100);
    placeAt(m_close, QStringLiteral("关闭(L)"), 385, 300, 100);
    m_group->setStyleSheet(
        QStringLiteral("QGroupBox {border-width:1px;border-style:solid;border-color:black;margin-top: 0.5ex;}"));
    m_group->setFixedSize(210, 160);
    m_group->move(10, 130);
    m_group->show();
    QFont bold = m_currentName->font();
    bold.setWeight(75);
    bold.setPointSize(11);
    m_currentName->setFont(bold);
    m_currentName->setFixedWidth(200);
    m_currentName->move(15, 135);
    m_currentName->show();
    m_currentName->raise();
    placeAt(m_folderInfo, QStringLiteral("收藏夹\n\n修改时间：\n2013-12-6 10:02"), 15, 160);
    m_folderInfo->raise();
    fillList();
    m_currentName->setText(m_list->currentItem() ? m_list->currentItem()->text() : QString());
    m_organiseDialog->show();
}

void Zvcollection::pushlistdeletebutton()
{
    QMessageBox question(QMessageBox::NoIcon, QStringLiteral("确认"), QStringLiteral("是否确认删除该收藏网页？"),
                         QMessageBox::Yes | QMessageBox::No, m_organiseDialog);
    if (question.exec() != QMessageBox::Yes)
        return;
    const QString name = m_currentName->text();
    if (m_window) {
        QDomDocument &doc = m_window->answerdocument();
        m_node = doc.documentElement();
        QDomElement favourites = ZvAnswerFile::section(doc, ZvAnswerFile::Collection);
        for (QDomNode child = favourites.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (ZvAnswerFile::attribute(child, QStringLiteral("name")) == name) {
                favourites.removeChild(child);
                break;
            }
        }
        m_window->writeanswer();
    }
    fillList();
}

void Zvcollection::pushnobutton()
{
    m_organiseDialog->close();
}

void Zvcollection::pushrenamebutton()
{
}

void Zvcollection::setpath(QString root)
{
    m_root = root;
}
