#include "attributedialog.h"

#include "ipv4dialog.h"
#include "zvipwidgets_p.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <zvcrashguard.h>

namespace {

const int RowCount = 7;
const int Ipv4Row = 4; // row 5, counted from 0

const char *const SelectedStyle = "QLabel{color:white;background-color:rgb(51,153,255)}";
const char *const PlainStyle = "QLabel{color:black;background-color:white}";

struct RowText {
    const char *label;
    const char *description;
    int width;
};

const RowText Rows[RowCount] = {
    {"Microsoft 网络客户端", "允许您的计算机访问 Microsoft 网络上的资源", 131},
    {"Qos 数据包计划程序", "质量服务数据包计划程序。此组件提供网络流量控制，\n包括流量率和优先级服务", 111},
    {"Microssoft 网络的文件和打印机共享", "允许其他就三级用 Microsoft 网络访问您的计算机上的\n资源", 201},
    {"Internet 协议版本 6 (TCP/IPv6)", "TCP/IPv6。最新版本的Internet 协议，可提供跨越\n多个相互连接网络的通信", 181},
    {"Internet 协议版本 4 (TCP/IPv4)", "TCP/IP。该协议是默认的广域网络协议，它提供在不同\n的相互连接的网络上的通讯", 181},
    {"链路层拓扑发现映射器 I/O 驱动程序", "用于发现和定位网络上的其他 PC 、设备和网络基础结构\n组件。也可用于确定网络带宽", 201},
    {"链路层拓扑发现响应程序", "允许在网络上发现和定位该 PC", 141},
};

} // namespace

class Ui_AttributeDialog
{
public:
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QCheckBox *checkBoxes[RowCount] = {};
    QLabel *rows[RowCount] = {}; // label_3 .. label_9
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QPushButton *pushButton_3 = nullptr;
    QGroupBox *groupBox = nullptr;
    QLabel *label_tip = nullptr;
    QPushButton *pushButton_4 = nullptr;
    QPushButton *pushButton_5 = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("AttributeDialog"));
        dialog->resize(363, 390);
        dialog->setWindowTitle(QStringLiteral("本地连接 属性"));

        tabWidget = new QTabWidget(dialog);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        tabWidget->setGeometry(7, 2, 351, 361);
        tab = new QWidget();
        tab->setObjectName(QStringLiteral("tab"));
        label = new QLabel(tab);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(-10, 10, 377, 76);
        label->setMinimumSize(377, 76);
        label->setStyleSheet(QStringLiteral("image: url(:/image/Image/2.png);"));
        label_2 = makeWidget<QLabel>(tab, "label_2", QRect(18, 83, 181, 16), QStringLiteral("此连接使用下列项目(0)"));

        scrollArea = new QScrollArea(tab);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setGeometry(20, 100, 311, 145);
        scrollArea->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget();
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollAreaWidgetContents->setGeometry(0, 0, 309, 143);
        for (int i = 0; i < RowCount; ++i) {
            const int y = i == 0 ? 4 : 5 + 20 * i;
            checkBoxes[i] = new QCheckBox(scrollAreaWidgetContents);
            checkBoxes[i]->setObjectName(i == 0 ? QStringLiteral("checkBox")
                                                : QStringLiteral("checkBox_%1").arg(i + 1));
            checkBoxes[i]->setGeometry(10, i == 0 ? 5 : y, 21, 16);
            checkBoxes[i]->setChecked(true);
            rows[i] = new QLabel(scrollAreaWidgetContents);
            rows[i]->setObjectName(QStringLiteral("label_%1").arg(i + 3));
            rows[i]->setGeometry(35, y, Rows[i].width, i == 0 ? 20 : 16);
            rows[i]->setText(QString::fromUtf8(Rows[i].label));
        }
        scrollArea->setWidget(scrollAreaWidgetContents);

        pushButton = makeWidget<QPushButton>(tab, "pushButton", QRect(20, 250, 92, 23), QStringLiteral("安装(N)..."));
        pushButton_2 = makeWidget<QPushButton>(tab, "pushButton_2", QRect(125, 250, 95, 23), QStringLiteral("卸载"));
        pushButton_3 = makeWidget<QPushButton>(tab, "pushButton_3", QRect(230, 250, 95, 23), QStringLiteral("属性"));
        pushButton_3->setEnabled(false);

        groupBox = new QGroupBox(tab);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        // Tall enough for two lines below the frame's top border and title.
        groupBox->setGeometry(20, 276, 311, 56);
        groupBox->setTitle(QStringLiteral("描述"));
        label_tip = new QLabel(groupBox);
        label_tip->setObjectName(QStringLiteral("label_tip"));
        label_tip->setGeometry(10, 22, 294, 31);
        label_tip->setWordWrap(false);

        tabWidget->addTab(tab, QStringLiteral("网络"));
        tabWidget->setCurrentIndex(0);

        pushButton_4 = makeWidget<QPushButton>(dialog, "pushButton_4", QRect(190, 365, 75, 23), QStringLiteral("确认"));
        pushButton_5 = makeWidget<QPushButton>(dialog, "pushButton_5", QRect(280, 365, 77, 23), QStringLiteral("关闭"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

AttributeDialog::AttributeDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_AttributeDialog)
{
    ui->setupUi(this);
    for (QLabel *row : ui->rows)
        row->installEventFilter(this);
    ui->rows[0]->setStyleSheet(QLatin1String(SelectedStyle));
    ui->label_tip->setText(QString::fromUtf8(Rows[0].description));
    ui->label_tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

AttributeDialog::~AttributeDialog()
{
    delete ui;
}

void AttributeDialog::setpath(const QString &text)
{
    path = text;
}

int AttributeDialog::rowOf(QObject *watched) const
{
    for (int i = 0; i < RowCount; ++i) {
        if (ui->rows[i] == watched)
            return i;
    }
    return -1;
}

bool AttributeDialog::eventFilter(QObject *watched, QEvent *event)
{
    return zvGuarded("AttributeDialog", "eventFilter", false, [&] {
        const int row = rowOf(watched);
        if (row < 0)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            for (QLabel *label : ui->rows)
                label->setStyleSheet(QLatin1String(PlainStyle));
            ui->rows[row]->setStyleSheet(QLatin1String(SelectedStyle));
            ui->label_tip->setText(QString::fromUtf8(Rows[row].description));
            ui->pushButton_3->setEnabled(row == Ipv4Row);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick && row == Ipv4Row)
            openIPv4Dialog();
        return false;
    });
}

void AttributeDialog::openIPv4Dialog()
{
    // Parented to this dialog; a hidden IPv4 dialog lives until this one goes.
    auto *dialog = new IPv4Dialog(this);
    dialog->setpath(path);
    dialog->setModal(true);
    dialog->show();
}

void AttributeDialog::on_pushButton_3_clicked()
{
    zvGuardedVoid("AttributeDialog", "on_pushButton_3_clicked", [&] { openIPv4Dialog(); });
}

void AttributeDialog::on_pushButton_4_clicked()
{
    close();
}

void AttributeDialog::on_pushButton_5_clicked()
{
    close();
}
