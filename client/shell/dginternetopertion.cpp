#include "dginternetopertion.h"

#include "zvdrives.h"
#include "zvwebview.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QWebView>

const char DgInternetOpertion::SettingUrl[] = "http://www.norvel.cn";

void Ui_DgInternetOpertion::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DgInternetOpertion"));
    dialog->resize(889, 484);
    dialog->setStyleSheet(QStringLiteral("border-bottom-color: rgb(85, 170, 0);"));
    dialog->setWindowTitle(QStringLiteral("Internet选项"));
    auto button = [dialog](QWidget *parent, const char *name, int x, int y, const QString &text) {
        auto *b = new QPushButton(parent ? parent : dialog);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(QRect(x, y, 75, 23));
        b->setText(text);
        return b;
    };
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(QRect(530, 50, 341, 32));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    const QString plain = QStringLiteral("PushButton");
    pushButton_2 = button(nullptr, "pushButton_2", 660, 120, plain);
    pushButton_3 = button(nullptr, "pushButton_3", 760, 120, plain);
    webView = new QWebView(dialog);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setGeometry(QRect(640, 90, 191, 101));
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    textEdit = new QTextEdit(dialog);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setGeometry(QRect(10, 10, 481, 51));
    textEdit_2 = new QTextEdit(dialog);
    textEdit_2->setObjectName(QStringLiteral("textEdit_2"));
    textEdit_2->setGeometry(QRect(10, 90, 481, 41));
    QFont font(QStringLiteral("楷体"));
    font.setPointSize(16);
    textEdit_2->setFont(font);
    lineEdit_2 = new QLineEdit(dialog);
    lineEdit_2->setObjectName(QStringLiteral("lineEdit_2"));
    lineEdit_2->setGeometry(QRect(610, 380, 191, 41));
    pushButton_4 = button(nullptr, "pushButton_4", 590, 150, QStringLiteral("初始化"));
    pushButton_8 = button(nullptr, "pushButton_8", 590, 190, QStringLiteral("添加节点"));
    pushButton_5 = button(nullptr, "pushButton_5", 690, 190, QStringLiteral("修改节点"));
    pushButton_6 = button(nullptr, "pushButton_6", 790, 190, QStringLiteral("删除节点"));
    pushButton_7 = button(nullptr, "pushButton_7", 590, 240, QStringLiteral("添加属性"));
    pushButton_10 = button(nullptr, "pushButton_10", 690, 240, QStringLiteral("修改属性"));
    pushButton_9 = button(nullptr, "pushButton_9", 790, 240, QStringLiteral("删除属性"));
    lineEdit_3 = new QLineEdit(dialog);
    lineEdit_3->setObjectName(QStringLiteral("lineEdit_3"));
    lineEdit_3->setGeometry(QRect(140, 290, 113, 20));
    lineEdit_3->setText(QStringLiteral("192.168.1.100"));
    pushButton_11 = button(nullptr, "pushButton_11", 510, 370, QStringLiteral("导入XML"));
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setGeometry(QRect(640, 260, 127, 80));
    tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    tabWidget->addTab(tab, QStringLiteral("Tab 1"));
    tab_2 = new QWidget();
    tab_2->setObjectName(QStringLiteral("tab_2"));
    spinBox = new QSpinBox(tab_2);
    spinBox->setObjectName(QStringLiteral("spinBox"));
    spinBox->setGeometry(QRect(0, 110, 111, 21));
    spinBox->setStyleSheet(QStringLiteral(
        "color: qconicalgradient(cx:0.5, cy:0.5, angle:0, stop:0 rgba(255, 255, 255, 255), stop:0.373979 rgba(255, "
        "255, 255, 255), stop:0.373991 rgba(33, 30, 255, 255), stop:0.624018 rgba(33, 30, 255, 255), stop:0.624043 "
        "rgba(255, 0, 0, 255), stop:1 rgba(255, 0, 0, 255));\nborder-top-color: qradialgradient(spread:pad, cx:0.5, "
        "cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 rgba(255, 235, 235, 206), stop:0.35 rgba(255, 188, 188, 80), "
        "stop:0.4 rgba(255, 162, 162, 80), stop:0.425 rgba(255, 132, 132, 156), stop:0.44 rgba(252, 128, 128, 80), "
        "stop:1 rgba(255, 255, 255, 0));\nbackground-color: rgb(255, 170, 127);"));
    tabWidget->addTab(tab_2, QStringLiteral("Tab 2"));
    tabWidget->setCurrentIndex(1);
    pushButton = button(nullptr, "pushButton", 390, 410, QStringLiteral("打开网站"));
    pushButton_12 = button(nullptr, "pushButton_12", 280, 290, QStringLiteral("连接SOCKET"));
    pushButton_13 = button(nullptr, "pushButton_13", 380, 320, plain);
    pushButton_14 = button(nullptr, "pushButton_14", 130, 170, plain);
    pushButton_15 = button(nullptr, "pushButton_15", 280, 170, plain);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QMetaObject::connectSlotsByName(dialog);
}

DgInternetOpertion::DgInternetOpertion(QWidget *parent)
    : QDialog(parent)
    , form(new Ui_DgInternetOpertion)
{
    setAttribute(Qt::WA_DeleteOnClose);
    form->setupUi(this);
    view = new ZvWebView(form->webView);
}

DgInternetOpertion::~DgInternetOpertion()
{
    delete form;
}

QString DgInternetOpertion::settingsPath()
{
    return ZvDrives::map(QStringLiteral("c:/1234.xml"));
}

void DgInternetOpertion::save()
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    doc.save(stream, 4);
}

void DgInternetOpertion::on_buttonBox_clicked(QAbstractButton *) {}
void DgInternetOpertion::on_pushButton_clicked() {}
void DgInternetOpertion::on_pushButton_2_clicked() {}
void DgInternetOpertion::on_pushButton_3_clicked() {}
void DgInternetOpertion::on_pushButton_11_clicked() {}

void DgInternetOpertion::on_pushButton_4_clicked()
{
    // A second initialisation starts a fresh document.
    doc.clear();
    QDomElement data = doc.createElement(QStringLiteral("data"));
    root = data;
    doc.appendChild(data);
    for (const char *name : {"zvsetting", "zvcollection", "zvhistory", "zvemail"})
        data.appendChild(doc.createElement(QLatin1String(name)));
    save();
}

void DgInternetOpertion::on_pushButton_7_clicked()
{
    QDomNode setting = root.childNodes().at(0);
    if (!setting.isNull()) {
        QDomElement page = doc.createElement(QStringLiteral("page"));
        page.setAttribute(QStringLiteral("name"), form->lineEdit_2->text());
        page.setAttribute(QStringLiteral("url"), QLatin1String(SettingUrl));
        setting.appendChild(page);
    }
    save();
}

void DgInternetOpertion::on_pushButton_8_clicked()
{
    QDomNode collection = root.childNodes().at(1);
    if (!collection.isNull()) {
        QDomElement page = doc.createElement(QStringLiteral("page"));
        page.appendChild(doc.createTextNode(form->lineEdit_2->text()));
        collection.appendChild(page);
    }
    save();
}

void DgInternetOpertion::on_pushButton_6_clicked()
{
    QDomNode collection = root.childNodes().at(1);
    for (QDomNode n = collection.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.toElement().text() == form->lineEdit_2->text()) {
            collection.removeChild(n);
            break;
        }
    }
    save();
}

void DgInternetOpertion::on_pushButton_9_clicked()
{
    QDomNode setting = root.childNodes().at(0);
    for (QDomNode n = setting.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.toElement().attribute(QStringLiteral("name")) == form->lineEdit_2->text()) {
            setting.removeChild(n);
            break;
        }
    }
    save();
}

void DgInternetOpertion::on_pushButton_5_clicked()
{
    QDomNode collection = root.childNodes().at(1);
    for (QDomNode n = collection.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.toElement().text() != form->lineEdit_2->text())
            continue;
        // An element added with an empty text may have no text node yet.
        if (n.firstChild().isNull())
            n.appendChild(doc.createTextNode(QString()));
        n.firstChild().setNodeValue(form->lineEdit_3->text());
    }
    save();
}

void DgInternetOpertion::on_pushButton_10_clicked()
{
    QDomNode setting = root.childNodes().at(0);
    for (QDomNode n = setting.firstChild(); !n.isNull(); n = n.nextSibling()) {
        QDomElement page = n.toElement();
        if (page.attribute(QStringLiteral("name")) == form->lineEdit_2->text())
            page.setAttribute(QStringLiteral("name"), form->lineEdit_3->text());
    }
    save();
}
