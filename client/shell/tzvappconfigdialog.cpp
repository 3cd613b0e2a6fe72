#include "tzvappconfigdialog.h"
#include "ui_tzvparentdialog.h"

#include "mainwindow.h"
#include "tzvgeneraldialog.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void Ui_TZVAppConfigDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("TZVAppConfigDialog"));
    dialog->resize(689, 498);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    groupBox_parent = new QGroupBox(dialog);
    groupBox_parent->setObjectName(QStringLiteral("groupBox_parent"));
    groupBox_parent->setGeometry(QRect(9, 9, 671, 480));
    groupBox = new QGroupBox(groupBox_parent);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setGeometry(QRect(10, 10, 621, 113));
    auto addLine = [this](const char *name, const QRect &rect) {
        auto *edit = new QLineEdit(groupBox);
        edit->setObjectName(QLatin1String(name));
        edit->setGeometry(rect);
        edit->setText(QStringLiteral("http://"));
        edit->setStyleSheet(QStringLiteral("border: 1px solid black;"));
        return edit;
    };
    auto addLabel = [this](const char *name, const QRect &rect, const QString &text) {
        auto *label = new QLabel(groupBox);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(rect);
        label->setText(text);
        return label;
    };
    label = addLabel("label", QRect(29, 24, 111, 16), QStringLiteral("考务管理系统网址："));
    website_lineEdit = addLine("website_lineEdit", QRect(140, 20, 381, 20));
    label_2 = addLabel("label_2", QRect(55, 55, 80, 16), QStringLiteral("命题系统网址："));
    questionhtml_lineEdit = addLine("questionhtml_lineEdit", QRect(140, 53, 381, 20));
    label_3 = addLabel("label_3", QRect(55, 92, 80, 16), QStringLiteral("考试代理网址："));
    proxyhtml_lineEdit = addLine("proxyhtml_lineEdit", QRect(140, 90, 381, 20));
    pushButton = new QPushButton(groupBox);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(QRect(220, 130, 75, 23));
    pushButton->setText(QStringLiteral("确定"));
    groupBox_parent->setTitle(QString());
    groupBox->setTitle(QString());
}

TZVAppConfigDialog::TZVAppConfigDialog(QWidget *parent)
    : TZVParentDialog(parent)
    , form(new Ui_TZVAppConfigDialog)
{
    zvGuardedVoid("TZVAppConfigDialog", "TZVAppConfigDialog", [&] {
        form->setupUi(this);
        connect(form->pushButton, &QPushButton::clicked, this, &TZVAppConfigDialog::on_pushButton_clicked);
        ui->zvcontentverticalLayout->addWidget(form->groupBox_parent);
        ui->titlelabel->setText(QStringLiteral("设置"));
        form->groupBox->setStyleSheet(QStringLiteral(
            "QPushButton{background-color: rgb(205, 245, 245);border-radius:5px;}QPushButton:hover{background-color: "
            "rgb(230,230, 230);border-radius:5px;}QPushButton:pressed{background-color: qlineargradient(spread:pad, "
            "x1:0, y1:1, x2:0, y2:0, stop:0 rgba(0,203, 254, 255), stop:1 rgba(0, 181, 246, "
            "255));border-radius:5px;}"));
    });
}

TZVAppConfigDialog::~TZVAppConfigDialog()
{
    delete form;
}

QString TZVAppConfigDialog::toolpagePath()
{
    return appPath + "config/toolpage.xml";
}

void TZVAppConfigDialog::showpage(int page)
{
    zvGuardedVoid("TZVAppConfigDialog", "showpage", [&] {
        if (page != 1)
            return;
        setFixedHeight(230);
        setFixedWidth(650);
        form->groupBox->show();
        form->groupBox->setGeometry(0, 0, 600, 210);
        doc.clear();
        form->website_lineEdit->setText(QString());
        form->proxyhtml_lineEdit->setText(QString());
        QString text;
        QFile file(toolpagePath());
        if (file.exists() && file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        if (text.isEmpty())
            return;
        doc.setContent(text);
        root = doc.documentElement();
        const QDomNodeList children = root.childNodes();
        if (children.count() > 2) {
            form->website_lineEdit->setText(children.at(0).toElement().text());
            form->proxyhtml_lineEdit->setText(children.at(1).toElement().text());
            form->questionhtml_lineEdit->setText(children.at(2).toElement().text());
        }
    });
}

void TZVAppConfigDialog::on_pushButton_clicked()
{
    zvGuardedVoid("TZVAppConfigDialog", "on_pushButton_clicked", [&] {
        doc.clear();
        QDomElement config = doc.createElement(QStringLiteral("config"));
        root = config;
        doc.appendChild(config);
        const QPair<const char *, QLineEdit *> fields[] = {{"website", form->website_lineEdit},
                                                           {"proxysite", form->proxyhtml_lineEdit},
                                                           {"question", form->questionhtml_lineEdit}};
        for (const auto &field : fields) {
            QDomElement element = doc.createElement(QLatin1String(field.first));
            element.appendChild(doc.createTextNode(field.second->text().trimmed()));
            config.appendChild(element);
        }
        QFile file(toolpagePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            if (mainWindow && mainWindow->messageDialog)
                mainWindow->messageDialog->showcodemessage(11, QString(), false, 0, 0);
        } else {
            file.write(doc.toString(1).toUtf8());
            file.close();
        }
        hide();
    });
}
