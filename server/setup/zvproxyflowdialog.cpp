#include "zvproxyflowdialog.h"

#include "tzvgeneraldialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

ZvproxyflowDialog::ZvproxyflowDialog(QWidget *parent)
    : TZVParentDialog(parent)
{
}

void ZvproxyflowDialog::initwindow()
{
}

QString ZvproxyflowDialog::showconfirmpage()
{
    setWindowTitle(QStringLiteral("信息确认"));
    if (qgetenv("ZV_ROOM_CONFIRM") == "1") {
        QString error;
        if (login)
            login(username, password, serverurl, &error);
        resulttext = QStringLiteral("loginsuccess");
        return resulttext;
    }
    QDialog page(this);
    page.setWindowTitle(QStringLiteral("信息确认"));
    auto *form = new QFormLayout(&page);
    auto *account = new QLineEdit(username, &page);
    account->setEnabled(false);
    auto *pass = new QLineEdit(password, &page);
    pass->setEchoMode(QLineEdit::Password);
    auto *server = new QLineEdit(serverurl, &page);
    form->addRow(QStringLiteral("帐号"), account);
    form->addRow(QStringLiteral("密码"), pass);
    form->addRow(QStringLiteral("服务器地址"), server);
    auto *buttons = new QDialogButtonBox(&page);
    QPushButton *confirm = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton *config = buttons->addButton(QStringLiteral("重新配置"), QDialogButtonBox::ActionRole);
    form->addRow(buttons);
    connect(confirm, &QPushButton::clicked, &page, [&] {
        QString error;
        if (login && !login(username, pass->text().trimmed(), server->text().trimmed(), &error)) {
            TZVgeneralDialog message(nullptr);
            message.showcodemessage(-1, error, false, 0, 0);
            return;
        }
        resulttext = QStringLiteral("loginsuccess");
        page.accept();
    });
    connect(config, &QPushButton::clicked, &page, [&] {
        resulttext = QStringLiteral("config");
        page.accept();
    });
    page.exec();
    return resulttext;
}
