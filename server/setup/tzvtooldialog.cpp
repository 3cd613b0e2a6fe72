#include "tzvtooldialog.h"

#include "tzvmodelparent.h"
#include "zvbuttonstyle_p.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHostInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const char kClass[] = "TZVToolDialog";

} // namespace

void Ui_TZVToolDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("TZVToolDialog"));
    dialog->resize(670, 398);
    // The frame has its own layout; this one only holds the group box until
    // the dialog moves it into the frame's content area.
    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tool_MaingroupBox = new QGroupBox(dialog);
    tool_MaingroupBox->setObjectName(QStringLiteral("tool_MaingroupBox"));
    verticalLayout->addWidget(tool_MaingroupBox);
    groupBox_backserver = new QGroupBox(tool_MaingroupBox);
    groupBox_backserver->setObjectName(QStringLiteral("groupBox_backserver"));
    groupBox_backserver->setGeometry(QRect(20, 30, 341, 131));
    ConnBackSbtn = new QPushButton(groupBox_backserver);
    ConnBackSbtn->setObjectName(QStringLiteral("ConnBackSbtn"));
    ConnBackSbtn->setGeometry(QRect(67, 69, 75, 23));
    lineEdit = new QLineEdit(groupBox_backserver);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setGeometry(QRect(107, 33, 211, 20));
    lineEdit->setStyleSheet(QStringLiteral("border: 1px solid black;"));
    CancleBackSbtn = new QPushButton(groupBox_backserver);
    CancleBackSbtn->setObjectName(QStringLiteral("CancleBackSbtn"));
    CancleBackSbtn->setGeometry(QRect(187, 69, 75, 23));
    label = new QLabel(groupBox_backserver);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(QRect(13, 33, 91, 20));
    retranslateUi(dialog);
}

void Ui_TZVToolDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QApplication::translate("TZVToolDialog", "Dialog", nullptr));
    tool_MaingroupBox->setTitle(QString());
    groupBox_backserver->setTitle(QString());
    ConnBackSbtn->setText(QApplication::translate("TZVToolDialog", "确定", nullptr));
    lineEdit->setText(QApplication::translate("TZVToolDialog", "http://", nullptr));
    CancleBackSbtn->setText(QApplication::translate("TZVToolDialog", "取消", nullptr));
    label->setText(QApplication::translate("TZVToolDialog", "备份服务器地址:", nullptr));
}

TZVToolDialog::TZVToolDialog(QWidget *parent)
    : TZVParentDialog(parent)
    , msgdialog(nullptr)
    , toolui(new Ui_TZVToolDialog)
{
    zvGuardedVoid(kClass, "TZVToolDialog", [&] {
        toolui->setupUi(this);
        toolui->verticalLayout->removeWidget(toolui->tool_MaingroupBox);
        contentlayout()->addWidget(toolui->tool_MaingroupBox);
        setWindowTitle(QStringLiteral("备份服务器配置"));
        setWindowIcon(QIcon(appdir + QStringLiteral("logo.ico")));
        settitletext(QStringLiteral("备份服务器配置"));
        toolui->tool_MaingroupBox->setStyleSheet(QLatin1String(ZvSetupStyle::kButtons));
        // By hand rather than by name: the frame's form has already wired
        // the slots of this object by name, and a second pass would wire its
        // own twice.
        connect(toolui->ConnBackSbtn, &QPushButton::clicked, this, &TZVToolDialog::on_ConnBackSbtn_clicked);
        connect(toolui->CancleBackSbtn, &QPushButton::clicked, this, &TZVToolDialog::on_CancleBackSbtn_clicked);
    });
}

TZVToolDialog::~TZVToolDialog()
{
    delete toolui->verticalLayout;
    delete toolui;
}

int TZVToolDialog::showdialog(const QString &kind)
{
    return zvGuarded(kClass, "showdialog", 0, [&] {
        if (kind == QLatin1String("backserver")) {
            const QScreen *screen = QGuiApplication::primaryScreen();
            const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
            setGeometry(area.width() / 2 - 150, area.height() / 2 - 200, 350, 180);
            toolui->groupBox_backserver->setGeometry(0, 0, 350, 150);
        }
        return exec();
    });
}

void TZVToolDialog::enablebuttons(bool enabled)
{
    toolui->ConnBackSbtn->setEnabled(enabled);
    toolui->CancleBackSbtn->setEnabled(enabled);
}

void TZVToolDialog::on_CancleBackSbtn_clicked()
{
    resulttext = QStringLiteral("close");
    close();
}

void TZVToolDialog::on_ConnBackSbtn_clicked()
{
    zvGuardedVoid(kClass, "on_ConnBackSbtn_clicked", [&] {
        enablebuttons(false);
        QString address = toolui->lineEdit->text().trimmed();
        if (!address.contains(QLatin1String("http://")))
            address = QStringLiteral("http://") + address;
        tzvmodelparent probe(nullptr);
        resulttext = probe.httpgetdata(address + QStringLiteral("/backserver/connect.ashx"), QString(), 0, kConnectMs);
        if (!resulttext.contains(QLatin1String("+OKconnect"))) {
            msgdialog.showcodemessage(2, QString(), false, 0, 0);
            enablebuttons(true);
            return;
        }
        if (resulttext.indexOf(QHostInfo::localHostName()) > 0) {
            msgdialog.showcodemessage(3, QString(), false, 0, 0);
            enablebuttons(true);
            return;
        }
        enablebuttons(true);
        resulttext = address;
        close();
    });
}
